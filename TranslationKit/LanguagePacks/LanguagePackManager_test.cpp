/*
 * Tests the pack manager end to end against a local HTTPS server and a temporary home, so real
 * archives are downloaded, unpacked and moved into place. The fixture writes the configuration,
 * resets the catalogue so that packs take the server's address, and registers a Recorder that logs
 * each observer call with its thread. Tests usually serve a file, often with a pause that holds
 * the download halfway, act on the manager and then wait for the recorded end or installation.
 * Waiting runs the main run loop, because starts and ends are delivered there. Event and pause
 * counts add up over a whole test, so waits after the first name a higher total.
 */
#include "TranslationKit/LanguagePacks/LanguagePackManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "FoundationKit/Archives/GzipStream.h"
#include "FoundationKit/Archives/TarReader.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Downloads/HttpDownloadClient.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Logging/Redaction.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/LanguagePacks/PackFileHelpers.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/FileError.h"
#include "platform/files/Files.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

namespace translationkit {
namespace {

namespace fs = std::filesystem;
using foundationkit::HttpDownloadClient;
using platform::dispatch::RunLoop;
using platform::net::testing::FileRoute;
using platform::net::testing::LocalServer;
using platform::net::testing::TestCertificates;
using Progress = LanguagePackManager::Progress;

// Written into the configuration and expected back in the X-API-Key header of the requests.
constexpr const char* kApiKey = "test-key-0123456789abcdef0123456789abcdef0123456789abcdef01234567";

fs::path packFixture(const std::string& name) { return fs::path(STILORA_PACK_FIXTURES) / name; }
fs::path archiveFixture(const std::string& name) {
  return fs::path(STILORA_ARCHIVE_FIXTURES) / name;
}

// Opened as binary so that archives come through byte for byte. A file that cannot be opened gives
// an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Wraps the text in single quotes and writes each inner quote as '\'' : the text it's becomes
// 'it'\''s'. Paths can then go into a shell command whatever they contain.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Every item below `root`: kind and content (the link target for a link),
// links never followed.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // With an error code, a missing root gives an empty map and does not throw.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The status of the entry itself, so a link to a folder is recorded as a link and not as a
    // folder.
    const auto status = it->symlink_status();
    std::string what;
    if (fs::is_symlink(status)) {
      what = "l " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      what = "d";
    } else {
      what = "f " + readFile(it->path());
    }
    // Keys are relative to the root, which lets trees in different places be compared directly.
    tree[it->path().lexically_relative(root).string()] = what;
  }
  return tree;
}

// Links are left out explicitly, since is_regular_file() follows them and would count the target's
// size.
uint64_t bytesBelow(const fs::path& root) {
  uint64_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file() && !it->is_symlink()) total += it->file_size();
  return total;
}

// Everything the observers were told, with where it came.
struct Event {
  enum class Kind { start, progress, end, installed, removed };
  Kind kind;
  std::string pack;
  Progress progress;
  std::optional<platform::Error> error;
  // Filled in by record(), not by the callbacks that build the event.
  bool onMain = false;
};

// Callbacks come from several threads while the test reads on its own, so the list is guarded by a
// mutex.
class Recorder : public LanguagePackManagerObserver {
 public:
  void didStartDownloadOf(LanguagePackManager&, const LanguagePack& pack) override {
    record({Event::Kind::start, pack.packName, {}, std::nullopt});
  }
  void didUpdateProgress(LanguagePackManager&, const PackProgress& progress,
                         const LanguagePack& pack) override {
    record({Event::Kind::progress, pack.packName, progress, std::nullopt});
  }
  void didEndDownloadOf(LanguagePackManager&, const LanguagePack& pack,
                        const Error& error) override {
    record({Event::Kind::end, pack.packName, {}, error});
  }
  void didFinishInstalling(LanguagePackManager&, const LanguagePack& pack,
                           const Error& error) override {
    record({Event::Kind::installed, pack.packName, {}, error});
  }
  void didRemove(LanguagePackManager&, const LanguagePack& pack, const Error& error) override {
    record({Event::Kind::removed, pack.packName, {}, error});
  }

  // Returns a copy, so callers can loop over it while further events arrive.
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> of(Event::Kind kind, const std::string& pack) const {
    std::vector<Event> out;
    for (const Event& event : events())
      if (event.kind == kind && event.pack == pack) out.push_back(event);
    // Events keep the order in which they were recorded, so at(0) is the first of its kind and
    // back() the latest.
    return out;
  }
  size_t count(Event::Kind kind, const std::string& pack) const { return of(kind, pack).size(); }

 private:
  void record(Event event) {
    // Read on the calling thread, which is the one that delivered the event.
    event.onMain = RunLoop::isMainThread();
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// "none" for no error also appears in the expected order of events, as "installed none".
std::string describe(const std::optional<platform::Error>& error) {
  if (!error) return "none";
  return error->domain() + " " + std::to_string(error->code()) + " " + error->message();
}

// A manager of its own in a temporary home, downloading from a local HTTPS
// server that the configuration names as the secure API host, with the test
// CA trusted and a dummy key.
class PackManagerTest : public ::testing::Test {
 protected:
  // Empty braces give a JSON null, which configure() does not treat as an object, so only the base
  // entries are written.
  void SetUp() override { configure({}); }

  // (Re)writes the configuration with `extra` entries on top.
  void configure(const nlohmann::json& extra) {
    // The port is chosen when the server starts, so the host entry has to be put together here.
    nlohmann::json entries = {
        {"api", {{"secureHost", "127.0.0.1:" + std::to_string(server.port())}}},
        {"net", {{"caFile", certificates.caFile.string()}}},
        {"languagePacks", {{"apiKey", kApiKey}}}};
    if (extra.is_object()) entries = foundationkit::Configuration::merged(entries, extra);
    // The old scope ends first. Assigning directly would create the new one while the old one
    // still exists, and the two would overlap.
    configuration.reset();
    configuration = std::make_unique<foundationkit::testing::ScopedConfiguration>(
        home.path() / "config", entries);
    // The catalogue remembers its download base, so without a reset the packs would keep the
    // address from an earlier configuration.
    testing::resetLanguagePackCatalogue();
  }

  void TearDown() override {
    // Downloads still held by a pause are cancelled and their late results run off before the
    // members are destroyed.
    if (manager) {
      manager->cancelAllDownloads();
      settle();
    }
    LanguagePack::clearTranslatorConfigCache();
    testing::resetLanguagePackCatalogue();
  }

  // Lets every queued step of the manager run: results, unpacking, main.
  void settle() {
    // An empty block run with sync() returns once the blocks queued before it are done. The order
    // follows a download's path, from its result to the unpacking.
    manager->resultQueue().sync([] {});
    manager->unpackQueue().sync([] {});
    // The predicate is never true, so the main loop runs for the full 0.05 seconds and delivers
    // what was posted to it.
    RunLoop::main().runUntil([] { return false; }, 0.05);
  }

  // The server path a pack downloads from, for example "/v4/packs/translation/en-pl-v3.tar.gz". It
  // has to agree with the endpoint in packDownloadBase().
  static std::string pathOf(const std::string& packName) {
    return "/v4/packs/translation/" + packName + ".tar.gz";
  }
  // The fixture need not be the named pack's own archive; several tests serve the small Polish one
  // under other names. Serving the same path again replaces the earlier file.
  void serve(const std::string& packName, const std::string& fixture, FileRoute route = {}) {
    server.serveFileAt(pathOf(packName), readFile(fixture), route);
  }

  // Dereferences the lookup without a check, so the name must be in the catalogue.
  LanguagePack pack(const std::string& name) const { return *manager->pack(name); }
  fs::path packs() const { return *LanguagePackManager::languagePacksDirectoryURL(); }
  fs::path temporary() const { return *platform::files::temporary(); }

  // Runs the main loop while waiting. A plain blocking wait on the main thread would hold back the
  // very start and end events it waits for.
  bool waitFor(const std::function<bool()>& predicate, double seconds = 60) {
    return RunLoop::main().runUntil(predicate, seconds);
  }
  // Waits for both ends of one download: the download's and the
  // installation's (which a failed download never reaches).
  bool waitForEnd(const std::string& packName, size_t ends = 1) {
    // `ends` is the total recorded for the pack so far, not the number still to come.
    return waitFor([&] { return recorder->count(Event::Kind::end, packName) >= ends; });
  }
  bool waitForInstalled(const std::string& packName, size_t count = 1) {
    return waitFor([&] {
      // Both counts are needed, because the end is told on the main queue and the installation on
      // the unpacking queue, in no fixed order.
      return recorder->count(Event::Kind::end, packName) >= count &&
             recorder->count(Event::Kind::installed, packName) >= count;
    });
  }
  // Counts pauses over the server's lifetime: after three held downloads, the next one is awaited
  // with 4.
  bool waitForPause(int count = 1) {
    return server.waitFor([&] { return server.filePausesEntered() >= count; },
                          std::chrono::seconds(30));
  }

  static Dialect dialect(DialectKey key) { return Dialect::dialects().at(key); }
  static DialectPair pair(DialectKey source, DialectKey target) {
    return {dialect(source), dialect(target)};
  }

  // The declaration order is needed: the certificates are written below the home, the server loads
  // them, and the recorder registers with the manager. Destruction runs the other way round.
  platform::files::testing::TemporaryHome home;
  TestCertificates certificates = TestCertificates::create(home.path() / "tls");
  LocalServer server{{.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)}};
  std::unique_ptr<foundationkit::testing::ScopedConfiguration> configuration;
  std::shared_ptr<LanguagePackManager> manager = LanguagePackManager::create(
      foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo());
  // Registered while the fixture is constructed, so no event of a test body can be missed.
  std::shared_ptr<Recorder> recorder = [this] {
    auto made = std::make_shared<Recorder>();
    manager->addObserver(made);
    return made;
  }();
};

// --- Install ---------------------------------------------------------------

TEST_F(PackManagerTest, InstallsWhatTarWouldUnpackAndTellsEachStepInOrder) {
  // Covers one whole installation: the files on disk, the cached answers, the request headers and
  // the sequence of events.
  serve("en-de-v5", packFixture("en-de-v5.tar.gz"));
  serve("en-pl-v3", packFixture("en-pl-v3.tar.gz"));
  const LanguagePack german = pack("en-de-v5");
  const DialectPair englishToGerman = pair(DialectKey::en_us, DialectKey::de);
  // A nil answer cached before the install...
  EXPECT_FALSE(LanguagePack::translatorConfiguration(englishToGerman));

  ASSERT_TRUE(manager->download(german));
  ASSERT_TRUE(waitForInstalled("en-de-v5"));

  const fs::path unpacked = home.path() / "tar-x";
  fs::create_directories(unpacked);
  // The system's tar is the reference: the same archive is unpacked by it and compared recursively
  // with the installed folder. 2>&1 brings diff's own error messages into the output, which must
  // be empty.
  const auto diff = platform::files::testing::runCommand(
      "tar -xzf " + shellQuote(packFixture("en-de-v5.tar.gz")) + " -C " + shellQuote(unpacked) +
      " && diff -r " + shellQuote(unpacked) + " " + shellQuote(packs() / "en-de-v5") + " 2>&1");
  EXPECT_EQ(diff.status, 0);
  EXPECT_EQ(diff.output, "");
  EXPECT_EQ(german.guessConfiguration().description(), "qv-transformer-v5");
  // ...becomes the installed pack after it.
  const auto answer = LanguagePack::translatorConfiguration(englishToGerman);
  // Shows that the installation cleared the "no pack" answer cached at the start.
  ASSERT_TRUE(answer && answer->singlePack());
  EXPECT_EQ(answer->singlePack()->packName, "en-de-v5");

  // The server saw the key and the identity headers.
  const auto requests = server.fileRequests(pathOf("en-de-v5"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value("X-API-Key"), kApiKey);
  // The key is masked wherever a log line would show it.
  EXPECT_EQ(foundationkit::Redaction::redact(std::string("sent ") + kApiKey), "sent REDACTED");
  const auto identity = foundationkit::testing::testDeviceInfo();
  EXPECT_EQ(requests[0].value("GUDID"), identity.identifier);
  for (const char* name : {"User-Agent", "Device-Name", "x-correlation-id"})
    EXPECT_TRUE(requests[0].contains(name)) << name;

  // start; downloading, never decreasing; extracting; finished with the
  // installation; the end of the download on main, anywhere after
  // extracting.
  std::vector<std::string> order;
  // Below any fraction, so the first event cannot count as a decrease.
  double last = -1;
  bool decreasing = false;
  size_t downloading = 0;
  for (const Event& event : recorder->events()) {
    if (event.kind == Event::Kind::progress && event.progress.kind == Progress::Kind::downloading) {
      decreasing = decreasing || event.progress.progress < last;
      last = event.progress.progress;
      // Just the first downloading event enters the order. Fractions of 0.2, 0.6 and 1.0 would add
      // a single "downloading" while the checks above still see all three.
      if (downloading++ > 0) continue;
    }
    switch (event.kind) {
      case Event::Kind::start:
        order.push_back("start");
        EXPECT_TRUE(event.onMain);
        break;
      case Event::Kind::progress:
        order.push_back(event.progress.kind == Progress::Kind::downloading  ? "downloading"
                        : event.progress.kind == Progress::Kind::extracting ? "extracting"
                        : event.progress.kind == Progress::Kind::finished   ? "finished"
                                                                            : "inactive");
        break;
      case Event::Kind::end:
        EXPECT_TRUE(event.onMain);
        EXPECT_FALSE(event.error) << describe(event.error);
        // The end is posted to main while the unpacking queue goes on, so it may be recorded
        // before or after "finished" and "installed".
        continue;  // its place is free after extracting
      case Event::Kind::installed:
        order.push_back("installed " + describe(event.error));
        break;
      case Event::Kind::removed:
        order.push_back("removed");
        break;
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"start", "downloading", "extracting", "finished",
                                             "installed none"}));
  EXPECT_GT(downloading, 2u) << "the 8 MiB file should move progress in steps";
  EXPECT_FALSE(decreasing);
  // The downloading state has to reach the full fraction before extracting begins.
  EXPECT_EQ(last, 1.0);
  EXPECT_EQ(manager->progress(german), Progress::finished());
  EXPECT_TRUE(manager->currentlyDownloadingPacks().empty());

  ASSERT_TRUE(manager->download(pack("en-pl-v3")));
  ASSERT_TRUE(waitForInstalled("en-pl-v3"));
  EXPECT_EQ(pack("en-pl-v3").guessConfiguration().description(), "quorvex-v3");
  // Compares kinds and contents with an unpacked copy kept among the fixtures.
  EXPECT_EQ(treeOf(packs() / "en-pl-v3"), treeOf(packFixture("trees/en-pl-v3")));
  // Installed packs are not downloaded again.
  EXPECT_FALSE(manager->download(german));
  // Still the one request from the first installation, so the refused download did not reach the
  // server.
  EXPECT_EQ(server.fileRequests(pathOf("en-de-v5")).size(), 1u);
}

// States are stored directly, without a download, to check how each turns into a displayed
// fraction.
TEST_F(PackManagerTest, ProgressForDisplay) {
  const LanguagePack german = pack("en-de-v5");
  const LanguagePack french = pack("en-fr-v5");
  const LanguagePack polish = pack("en-pl-v3");
  // The vector type is spelled out because downloadProgress() also has an overload for a single
  // pack.
  EXPECT_EQ(manager->downloadProgress(std::vector<LanguagePack>{}), 1.0);
  // The first two rows sit at the lower bound: 0.0 is raised to 0.01, and 0.01 stays as it is.
  const struct {
    Progress state;
    double shown;
  } cases[] = {
      {Progress::downloading(0.0), 0.01}, {Progress::downloading(0.01), 0.01},
      {Progress::downloading(0.5), 0.5},  {Progress::extracting(), 0.99},
      {Progress::finished(), 1.0},        {Progress::inactive(), 0.0},
  };
  for (const auto& c : cases) {
    manager->updateProgressState(c.state, german);
    EXPECT_EQ(manager->progress(german), c.state);
    EXPECT_DOUBLE_EQ(manager->downloadProgress(german), c.shown);
  }
  manager->updateProgressState(Progress::downloading(0.5), german);
  manager->updateProgressState(Progress::extracting(), french);
  // (0.5 + 0.99) / 2 = 0.745, the mean of the German and French packs.
  EXPECT_DOUBLE_EQ(manager->downloadProgress({german, french}), (0.5 + 0.99) / 2);
  // The state was told for each store.
  EXPECT_EQ(recorder->count(Event::Kind::progress, "en-de-v5"), std::size(cases) + 1);

  // Never downloaded here: read from the disk.
  EXPECT_EQ(manager->progress(polish), Progress::inactive());
  EXPECT_EQ(manager->downloadProgress(polish), 0.0);
  // An empty folder of the right name is enough for the pack to count as installed, and with no
  // stored state the disk decides.
  fs::create_directories(packs() / "en-pl-v3");
  EXPECT_EQ(manager->progress(polish), Progress::finished());
  // The placeholder has no files, yet it counts as installed and so as finished.
  EXPECT_EQ(manager->progress(LanguagePack::placeholderLanguagePacks().at(0)),
            Progress::finished());
}

// --- Tasks -------------------------------------------------------------------

TEST_F(PackManagerTest, ASecondDownloadWhileRunningStartsNothing) {
  // The server stops after 1 MiB, which keeps the download running while the second one is asked
  // for.
  serve("en-de-v5", packFixture("en-de-v5.tar.gz"), FileRoute{.pauseAfter = 1 << 20});
  const LanguagePack german = pack("en-de-v5");
  ASSERT_TRUE(manager->download(german));
  ASSERT_TRUE(waitForPause());
  // True because a download of the pack is running, although this call did not start it. The
  // request and start counts below stay at one.
  EXPECT_TRUE(manager->download(german));
  EXPECT_TRUE(manager->toggleDownload(pack("en-fr-v5")));  // an available pack starts
  // The German pack held by the pause and the French one just started.
  EXPECT_EQ(manager->currentlyDownloadingPacks().size(), 2u);
  server.releaseFilePauses();
  ASSERT_TRUE(waitForInstalled("en-de-v5"));
  EXPECT_EQ(server.fileRequests(pathOf("en-de-v5")).size(), 1u);
  EXPECT_EQ(recorder->count(Event::Kind::start, "en-de-v5"), 1u);
  // Waiting here lets the French failure arrive before the fixture is taken down.
  ASSERT_TRUE(waitForEnd("en-fr-v5"));  // not served: 404
}

TEST_F(PackManagerTest, APausedTaskResumesWhereItStopped) {
  const std::string archive = readFile(packFixture("en-de-v5.tar.gz"));
  // The pause falls at half the archive, so the task stops at a known place.
  server.serveFileAt(pathOf("en-de-v5"), archive, FileRoute{.pauseAfter = archive.size() / 2});
  const LanguagePack german = pack("en-de-v5");
  ASSERT_TRUE(manager->download(german));
  ASSERT_TRUE(waitForPause());
  auto task = manager->downloadTaskForTesting(german);
  ASSERT_TRUE(task);
  // The server having sent half does not mean the client has received it. Stopping earlier could
  // leave the fraction below the 0.4 expected later.
  ASSERT_TRUE(waitFor([&] { return task->countOfBytesReceived() >= int64_t(archive.size() / 2); }));
  // The task is cancelled directly and not through the manager, so it stays registered and no end
  // is told. That is what lets download() pick it up again.
  task->cancel(true);
  ASSERT_TRUE(waitFor([&] { return task->isResumable(); }));
  // The route without a pause is set before the release, so the resumed request runs through.
  server.setFileRoute(pathOf("en-de-v5"), FileRoute{});
  server.releaseFilePauses();
  // Lets the stopped task's result be handled before its fraction and the event count are read.
  manager->resultQueue().sync([] {});
  const double stoppedAt = task->progress();
  EXPECT_GT(stoppedAt, 0.4);
  // Also the index of the first event recorded after resuming.
  const size_t before = recorder->events().size();

  ASSERT_TRUE(manager->download(german));
  ASSERT_TRUE(waitForInstalled("en-de-v5"));
  const auto requests = server.fileRequests(pathOf("en-de-v5"));
  ASSERT_EQ(requests.size(), 2u);
  // Range asks for the remaining bytes. If-Range makes the server send just those if the file is
  // unchanged, and otherwise the whole file.
  EXPECT_TRUE(requests[1].value("Range").value_or("").starts_with("bytes="));
  EXPECT_TRUE(requests[1].contains("If-Range"));
  // The state continues from the task's fraction.
  const auto events = recorder->events();
  ASSERT_GT(events.size(), before);
  // Resuming opens with a progress event at the old fraction and not with a second start.
  EXPECT_EQ(events[before].kind, Event::Kind::progress);
  EXPECT_EQ(events[before].progress, Progress::downloading(stoppedAt));
  for (size_t i = before; i < events.size(); ++i)
    if (events[i].progress.kind == Progress::Kind::downloading) {
      // Falling below the old fraction would mean that progress had started again from zero.
      EXPECT_GE(events[i].progress.progress, stoppedAt);
    }
  EXPECT_EQ(recorder->count(Event::Kind::start, "en-de-v5"), 1u);
  EXPECT_EQ(treeOf(packs() / "en-de-v5"), treeOf(packFixture("trees/en-de-v5")));
}

// A cancel ends the download once; the cancelled task's own late result
// must not unregister the download started right after it.
TEST_F(PackManagerTest, ACancelEndsOnceAndANewDownloadStartsAtOnce) {
  // Held after 100,000 bytes so that the cancel meets a running transfer.
  serve("en-pl-v3", packFixture("en-pl-v3.tar.gz"), FileRoute{.pauseAfter = 100'000});
  const LanguagePack polish = pack("en-pl-v3");
  ASSERT_TRUE(manager->download(polish));
  ASSERT_TRUE(waitForPause(1));
  // Keeping the pointer lets the later checks tell the cancelled task from its successor.
  const auto first = manager->downloadTaskForTesting(polish);
  manager->cancelDownload(polish);
  // Asserted without waiting: the end has been told by the time cancelDownload() returns on the
  // main thread.
  ASSERT_EQ(recorder->count(Event::Kind::end, "en-pl-v3"), 1u);
  ASSERT_TRUE(manager->download(polish));
  EXPECT_NE(manager->downloadTaskForTesting(polish), first);
  ASSERT_TRUE(waitForPause(2));
  // The first task's result has come and gone.
  auto client = manager->downloadClient();
  // The client lists the task as pending until it is done with it, so its disappearance shows that
  // the cancelled transfer is over.
  ASSERT_TRUE(waitFor([&] {
    const auto pending = client->pendingTasks();
    return std::find(pending.begin(), pending.end(), first) == pending.end();
  }));
  // The result may still be queued after that. Running the result queue and then main gives it
  // every chance to disturb the new download.
  manager->resultQueue().sync([] {});
  RunLoop::main().runUntil([] { return false; }, 0.05);
  // The second task is still registered, and the first one's late result has added no second end.
  EXPECT_EQ(manager->currentlyDownloadingPacks().size(), 1u);
  EXPECT_EQ(recorder->count(Event::Kind::end, "en-pl-v3"), 1u);
  EXPECT_EQ(describe(recorder->of(Event::Kind::end, "en-pl-v3").at(0).error),
            describe(languagePackError(LanguagePackError::userCancelled)));

  server.setFileRoute(pathOf("en-pl-v3"), FileRoute{});
  server.releaseFilePauses();
  ASSERT_TRUE(waitForInstalled("en-pl-v3", 1));
  // Two ends, one from the cancel and one from the finished download, but a single installation.
  ASSERT_TRUE(waitForEnd("en-pl-v3", 2));
  EXPECT_FALSE(recorder->of(Event::Kind::end, "en-pl-v3").at(1).error);
  EXPECT_FALSE(recorder->of(Event::Kind::installed, "en-pl-v3").at(0).error);
  // One request for the cancelled attempt and one for the new one; nothing was resumed.
  EXPECT_EQ(server.fileRequests(pathOf("en-pl-v3")).size(), 2u);
  EXPECT_TRUE(polish.isInstalled());
  settle();
  EXPECT_EQ(recorder->count(Event::Kind::end, "en-pl-v3"), 2u);
  EXPECT_EQ(manager->progress(polish), Progress::finished());
}

TEST_F(PackManagerTest, CancelAllAndToggle) {
  const std::vector<std::string> names = {"en-pl-v3", "en-sv-v3", "en-it-v4"};
  // The same small archive serves all three names, as each download is held after 1000 bytes and
  // is not meant to finish.
  for (const std::string& name : names)
    serve(name, packFixture("en-pl-v3.tar.gz"), FileRoute{.pauseAfter = 1000});
  for (const std::string& name : names) ASSERT_TRUE(manager->download(pack(name)));
  // Every download has to be held at its pause before the cancel, or one might not be running yet.
  ASSERT_TRUE(waitForPause(3));
  EXPECT_EQ(manager->currentlyDownloadingPacks().size(), 3u);
  manager->cancelAllDownloads();
  for (const std::string& name : names) {
    ASSERT_EQ(recorder->count(Event::Kind::end, name), 1u) << name;
    EXPECT_EQ(*languagePackErrorCode(*recorder->of(Event::Kind::end, name)[0].error),
              LanguagePackError::userCancelled);
    // The last downloading fraction stays.
    EXPECT_EQ(manager->progress(pack(name)).kind, Progress::Kind::downloading);
  }
  EXPECT_TRUE(manager->currentlyDownloadingPacks().empty());
  server.releaseFilePauses();
  settle();
  // The count is unchanged after the late results ran, so the cancelled tasks did not report a
  // second end.
  for (const std::string& name : names) EXPECT_EQ(recorder->count(Event::Kind::end, name), 1u);

  // Toggle: a downloading pack is cancelled (false), an available one
  // starts (true), an installed one and the placeholder do nothing.
  server.setFileRoute(pathOf("en-pl-v3"), FileRoute{.pauseAfter = 1000});
  ASSERT_TRUE(manager->toggleDownload(pack("en-pl-v3")));
  // The fourth pause of this test, after the three above.
  ASSERT_TRUE(waitForPause(4));
  EXPECT_FALSE(manager->toggleDownload(pack("en-pl-v3")));
  // One end from cancelling everything and one from this toggle.
  EXPECT_EQ(recorder->count(Event::Kind::end, "en-pl-v3"), 2u);
  EXPECT_TRUE(manager->currentlyDownloadingPacks().empty());
  // An empty folder makes the pack installed, so it is neither downloading nor available.
  fs::create_directories(packs() / "en-sv-v3");
  EXPECT_FALSE(manager->toggleDownload(pack("en-sv-v3")));
  EXPECT_FALSE(manager->toggleDownload(LanguagePack::placeholderLanguagePacks().at(0)));
  // Nothing without a task is cancelled or told.
  manager->cancelDownload(pack("en-sv-v3"));
  // The one end is still that of cancelAllDownloads().
  EXPECT_EQ(recorder->count(Event::Kind::end, "en-sv-v3"), 1u);
  server.releaseFilePauses();
}

TEST_F(PackManagerTest, DownloadAllSkipsInstalledAndRunningPacks) {
  // Gives every pack a quick failure first; the German route set afterwards replaces its own 404.
  for (const LanguagePack& each : manager->allPacks())
    server.serveFileAt(pathOf(each.packName), "", FileRoute{.status = 404});
  serve("en-de-v5", packFixture("en-de-v5.tar.gz"), FileRoute{.pauseAfter = 1000});
  // Makes the Polish pack count as installed, so that downloadAll() has one of each kind to skip.
  fs::create_directories(packs() / "en-pl-v3");
  ASSERT_TRUE(manager->download(pack("en-de-v5")));
  ASSERT_TRUE(waitForPause());
  manager->downloadAll();
  // All packs but the running German and the installed Polish one: 40 - 2 = 38 with the present
  // table.
  const size_t others = manager->allPacks().size() - 2;
  // Ends are counted over all packs. The German download is held, so it cannot contribute one.
  ASSERT_TRUE(waitFor([&] {
    size_t ended = 0;
    for (const Event& event : recorder->events()) ended += event.kind == Event::Kind::end;
    return ended >= others;
  }));
  for (const LanguagePack& each : manager->allPacks()) {
    // The German pack has its one request from the direct download above, so downloadAll() added
    // none. The Polish pack was not requested at all.
    const size_t expected = each.packName == "en-pl-v3" ? 0 : 1;
    EXPECT_EQ(server.fileRequests(pathOf(each.packName)).size(), expected) << each.packName;
  }
  // The failed ones ended with the server's status.
  const auto ends = recorder->of(Event::Kind::end, "en-fr-v5");
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_TRUE(ends[0].error);
  EXPECT_EQ(ends[0].error->domain(), HttpDownloadClient::StatusError::errorDomain);
  EXPECT_EQ(ends[0].error->code(), 404);
  // A failed download does not reach the unpacking, so no installation is told.
  EXPECT_EQ(recorder->count(Event::Kind::installed, "en-fr-v5"), 0u);
  server.releaseFilePauses();
}

// --- Failures ----------------------------------------------------------------

// Every path that appeared under the home while the manager worked, apart
// from the temporary folder's insides and the given allowed paths.
class HomeWatch {
 public:
  // The first listing is taken at construction, so the watch has to be made before the work it
  // observes.
  explicit HomeWatch(const fs::path& home) : home_(home), before_(listing()) {}
  // Returns the new paths, relative to the home, that lie neither below the temporary folder nor
  // at or below an allowed one.
  std::set<std::string> madeOutside(const fs::path& temporary,
                                    const std::vector<fs::path>& allowed) const {
    std::set<std::string> out;
    for (const std::string& entry : listing()) {
      if (before_.count(entry)) continue;
      const fs::path path = home_ / entry;
      // The added slash keeps a neighbour such as "tmp2" from passing as part of "tmp". The
      // temporary folder itself does not match either, which is why the caller also lists it as
      // allowed.
      bool inside = path.string().starts_with(temporary.string() + "/");
      for (const fs::path& allow : allowed)
        inside = inside || path == allow || path.string().starts_with(allow.string() + "/");
      if (!inside) out.insert(entry);
    }
    return out;
  }

 private:
  // Uses the throwing iterators, so a home that cannot be read stops the test and does not look
  // empty.
  std::set<std::string> listing() const {
    std::set<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(home_);
         it != fs::recursive_directory_iterator(); ++it)
      entries.insert(it->path().lexically_relative(home_).string());
    return entries;
  }
  // Declared before `before_`, because the constructor's first listing already reads it.
  fs::path home_;
  std::set<std::string> before_;
};

TEST_F(PackManagerTest, FailedDownloadsAndArchivesLeaveTheDestinationAsItWas) {
  using foundationkit::GzipStream;
  using foundationkit::TarReader;
  using Check = std::function<void(const std::optional<platform::Error>&)>;
  // Builds a check from a domain. An ASSERT inside it leaves only the lambda, which is enough to
  // avoid reading a missing error.
  auto domainIs = [](std::string_view domain) -> Check {
    return [domain](const std::optional<platform::Error>& error) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), domain) << describe(error);
    };
  };
  // Checks for the type first, so an error of another kind is described and not dereferenced as a
  // tar error.
  auto tarError = [](TarReader::Error::Code code) -> Check {
    return [code](const std::optional<platform::Error>& error) {
      ASSERT_TRUE(error);
      ASSERT_TRUE(error->as<TarReader::Error>()) << describe(error);
      EXPECT_EQ(error->as<TarReader::Error>()->code, code);
    };
  };
  struct Case {
    const char* name;
    std::string fixture;
    FileRoute route;
    // Whether the archive reached the unpacking, and what the error is.
    bool unpacked;
    Check check;
    // What the pack's folder holds afterwards; absent: no folder.
    std::optional<std::set<std::string>> installed;
  };
  // The first two rows fail during the transfer, the others during or after unpacking. Two
  // archives install without an error and list what must be left of them.
  const std::vector<Case> cases = {
      {"404", packFixture("en-pl-v3.tar.gz"), FileRoute{.status = 404}, false,
       [](const auto& error) {
         ASSERT_TRUE(error);
         EXPECT_EQ(error->code(), 404);
         EXPECT_EQ(error->domain(), HttpDownloadClient::StatusError::errorDomain);
       },
       std::nullopt},
      {"cut connection", packFixture("en-pl-v3.tar.gz"), FileRoute{.cutAfter = 50'000}, false,
       [](const auto& error) { EXPECT_TRUE(error); }, std::nullopt},
      {"truncated",
       packFixture("truncated.tar.gz"),
       {},
       true,
       domainIs(GzipStream::GzipError::errorDomain),
       std::nullopt},
      {"corrupt gzip",
       packFixture("corrupt.tar.gz"),
       {},
       true,
       domainIs(GzipStream::GzipError::errorDomain),
       std::nullopt},
      {"bad checksum",
       archiveFixture("crafted/bad-checksum.tar.gz"),
       {},
       true,
       tarError(TarReader::Error::Code::badHeader),
       std::nullopt},
      // Hostile names are skipped; what is left installs.
      {"absolute",
       archiveFixture("crafted/absolute.tar.gz"),
       {},
       true,
       [](const auto& error) { EXPECT_FALSE(error) << describe(error); },
       std::set<std::string>{"kept.txt"}},
      {"dotdot",
       archiveFixture("crafted/dotdot.tar.gz"),
       {},
       true,
       [](const auto& error) { EXPECT_FALSE(error) << describe(error); },
       std::set<std::string>{"a", "kept.txt"}},
      // Link entries make nothing, so the file below one has no folder.
      {"links",
       archiveFixture("crafted/links.tar.gz"),
       {},
       true,
       domainIs("NSPOSIXErrorDomain"),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LanguagePack polish = pack("en-pl-v3");
    std::error_code ignored;
    // An earlier row may have installed a folder, and an installed pack would refuse the next
    // download.
    fs::remove_all(packs() / "en-pl-v3", ignored);
    serve("en-pl-v3", c.fixture, c.route);
    // Earlier rows have already recorded events, so the waits below ask for one more than these
    // counts.
    const size_t ends = recorder->count(Event::Kind::end, "en-pl-v3");
    const size_t installs = recorder->count(Event::Kind::installed, "en-pl-v3");
    // Made after the cleanup and before the download, so just this row's new paths are reported.
    const HomeWatch watch(home.path());
    ASSERT_TRUE(manager->download(polish));
    if (c.unpacked) {
      ASSERT_TRUE(waitForInstalled("en-pl-v3", installs + 1));
      c.check(recorder->of(Event::Kind::installed, "en-pl-v3").back().error);
      // Once the unpacking was reached the stored state ends as finished, whether or not there was
      // an error. The error is what tells the two apart.
      EXPECT_EQ(manager->progress(polish), Progress::finished());
    } else {
      ASSERT_TRUE(waitForEnd("en-pl-v3", ends + 1));
      // Gives a mistaken installation time to show up before its absence is checked.
      settle();
      EXPECT_EQ(recorder->count(Event::Kind::installed, "en-pl-v3"), installs);
      EXPECT_EQ(manager->progress(polish).kind, Progress::Kind::downloading);
    }
    ASSERT_TRUE(waitForEnd("en-pl-v3", ends + 1));
    // The download's end has to pass the same check as the installation did.
    c.check(recorder->of(Event::Kind::end, "en-pl-v3").back().error);
    if (c.installed) {
      std::set<std::string> names;
      // The tree's keys are full relative paths, so a file left below "a" would also appear and
      // fail the comparison.
      for (const auto& [name, what] : treeOf(packs() / "en-pl-v3")) names.insert(name);
      EXPECT_EQ(names, *c.installed);
    } else {
      // symlink_status() also finds a link whose target is missing, which exists() on the plain
      // path would not.
      EXPECT_FALSE(fs::exists(fs::symlink_status(packs() / "en-pl-v3")));
    }
    // The packs folder may itself be new on the first installation, so it is allowed together with
    // the pack.
    EXPECT_EQ(watch.madeOutside(temporary(), {packs() / "en-pl-v3", packs(), temporary()}),
              std::set<std::string>());
    EXPECT_TRUE(manager->currentlyDownloadingPacks().empty());
  }
}

// Whatever appears at the destination while the download runs, the move
// refuses it, and nothing is written through a link.
TEST_F(PackManagerTest, ADestinationThatAppearsMeanwhileIsNeverReplaced) {
  // Beside the home and not in it, so a write through the link would land in a place this test can
  // inspect. The process id and the home's name keep parallel runs apart.
  const fs::path outside =
      home.path().parent_path() /
      ("stilora-outside-" + std::to_string(::getpid()) + "-" + home.path().filename().string());
  fs::create_directories(outside);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"empty folder", [](const fs::path& at) { fs::create_directories(at); }},
      {"link out of the home",
       [&](const fs::path& at) { fs::create_directory_symlink(outside, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path destination = packs() / "en-pl-v3";
    std::error_code ignored;
    // Takes away the empty folder or the link planted by the previous case; removing a link does
    // not touch its target.
    fs::remove(destination, ignored);
    serve("en-pl-v3", packFixture("en-pl-v3.tar.gz"), FileRoute{.pauseAfter = 1000});
    // Read before the download starts, so the wait below asks for exactly one further pause.
    const int pauses = server.filePausesEntered();
    const size_t installs = recorder->count(Event::Kind::installed, "en-pl-v3");
    ASSERT_TRUE(manager->download(pack("en-pl-v3")));
    ASSERT_TRUE(waitForPause(pauses + 1));
    // Planted while the transfer is held: the pack was not installed when download() looked, but
    // the place is taken when the files are moved.
    c.plant(destination);
    server.releaseFilePauses();
    ASSERT_TRUE(waitForInstalled("en-pl-v3", installs + 1));
    const auto error = recorder->of(Event::Kind::installed, "en-pl-v3").back().error;
    ASSERT_TRUE(error);
    ASSERT_TRUE(platform::files::fileErrorCode(*error)) << describe(error);
    EXPECT_EQ(*platform::files::fileErrorCode(*error),
              platform::files::FileErrorCode::fileWriteFileExists);
    // An empty outside folder shows that nothing went through the link. The second check follows
    // the link in that case and covers the planted folder in the other.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_empty(destination));
  }
  // Lies outside the temporary home, so the test has to remove it itself.
  fs::remove_all(outside);
}

TEST_F(PackManagerTest, BombsStopAtTheLimits) {
  // 16 << 20 is 16,777,216 bytes, or 16 MiB. Small limits let both archives run into them quickly.
  configure({{"languagePacks", {{"maxUnpackedBytes", 16 << 20}, {"maxEntries", 256}}}});
  for (const char* fixture : {"bomb.tar.gz", "many-entries.tar.gz"}) {
    SCOPED_TRACE(fixture);
    std::error_code ignored;
    // Clears what the previous archive left, so the sizes measured below belong to one attempt.
    fs::remove_all(temporary(), ignored);
    serve("en-pl-v3", packFixture(fixture));
    const size_t installs = recorder->count(Event::Kind::installed, "en-pl-v3");
    ASSERT_TRUE(manager->download(pack("en-pl-v3")));
    ASSERT_TRUE(waitForInstalled("en-pl-v3", installs + 1));
    const auto error = recorder->of(Event::Kind::installed, "en-pl-v3").back().error;
    ASSERT_TRUE(error && error->as<foundationkit::TarReader::Error>()) << describe(error);
    EXPECT_EQ(error->as<foundationkit::TarReader::Error>()->code,
              foundationkit::TarReader::Error::Code::limitExceeded);
    // The limit is hit before anything is moved, so no pack folder appears.
    EXPECT_FALSE(fs::exists(packs() / "en-pl-v3"));
    // At most the limit (plus one write buffer) stayed behind.
    EXPECT_LE(bytesBelow(temporary()), (16u << 20) + foundationkit::TarReader::flushSize);
    size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(temporary());
         it != fs::recursive_directory_iterator(); ++it)
      ++entries;
    // One item above the entry limit is tolerated.
    EXPECT_LE(entries, 256u + 1);
  }
}

// A rename cannot cross file systems, so this installation succeeds only if the files get over in
// some other way.
TEST_F(PackManagerTest, InstallsFromATemporaryFolderOnAnotherFileSystem) {
  // Named after the temporary home so that runs at the same time do not share it.
  const fs::path shm = fs::path("/dev/shm") / ("stilora-packs-" + home.path().filename().string());
  fs::create_directories(shm);
  const fs::path temporaryLink =
      platform::files::dataRoot() / "apps" / platform::files::bundleIdentifier() / "tmp";
  fs::create_directories(temporaryLink.parent_path());
  std::error_code ignored;
  // Whatever is already at this place has to go, since a link cannot be created over it.
  fs::remove_all(temporaryLink, ignored);
  fs::create_directory_symlink(shm, temporaryLink);
  // The trailing slash makes stat follow the link and report the file system of its target.
  const auto type = platform::files::testing::runCommand("stat -f -c %T " +
                                                         shellQuote(temporaryLink.string() + "/"));
  if (type.output.find("tmpfs") == std::string::npos) {
    // Removed before skipping as well, because the skip leaves the test at once.
    fs::remove_all(shm);
    GTEST_SKIP() << "/dev/shm is no tmpfs here";
  }
  serve("en-pl-v3", packFixture("en-pl-v3.tar.gz"));
  ASSERT_TRUE(manager->download(pack("en-pl-v3")));
  ASSERT_TRUE(waitForInstalled("en-pl-v3"));
  EXPECT_FALSE(recorder->of(Event::Kind::installed, "en-pl-v3").at(0).error)
      << describe(recorder->of(Event::Kind::installed, "en-pl-v3").at(0).error);
  EXPECT_EQ(treeOf(packs() / "en-pl-v3"), treeOf(packFixture("trees/en-pl-v3")));
  // The temporary home holds just a link to this folder, so it has to be removed separately.
  fs::remove_all(shm);
}

// --- Upgrade -----------------------------------------------------------------

TEST_F(PackManagerTest, AnUpgradeKeepsTheInstalledPackUntilTheNewOneIsWhole) {
  const LanguagePack polish = pack("en-pl-v3");
  // Puts the older tree under the current pack's name, which makes the pack both installed and
  // upgradeable.
  auto installOld = [&] {
    std::error_code ignored;
    fs::remove_all(packs() / "en-pl-v3", ignored);
    fs::create_directories(packs());
    fs::copy(packFixture("trees/en-pl-v2"), packs() / "en-pl-v3", fs::copy_options::recursive);
  };
  installOld();
  // The state that every failed upgrade below has to leave behind.
  const auto old = treeOf(packs() / "en-pl-v3");
  EXPECT_TRUE(polish.canUpgrade());
  EXPECT_EQ(manager->upgradeablePacks().size(), 1u);

  struct Case {
    const char* name;
    std::string fixture;
    FileRoute route;
    bool cancel;
    // Without a value, any error will do; with one, the code has to match.
    std::optional<LanguagePackError> expected;
  };
  const Case failures[] = {
      {"500", packFixture("en-pl-v3.tar.gz"), FileRoute{.status = 500}, false, std::nullopt},
      {"cut", packFixture("en-pl-v3.tar.gz"), FileRoute{.cutAfter = 50'000}, false, std::nullopt},
      {"cancel", packFixture("en-pl-v3.tar.gz"), FileRoute{.pauseAfter = 1000}, true,
       LanguagePackError::userCancelled},
      {"unknown layout",
       packFixture("unknown-layout.tar.gz"),
       {},
       false,
       LanguagePackError::unrecognizedLayout},
  };
  // The old pack is not installed again between cases, so damage done by one would also show in
  // the next.
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    serve("en-pl-v3", c.fixture, c.route);
    const int pauses = server.filePausesEntered();
    const size_t ends = recorder->count(Event::Kind::end, "en-pl-v3");
    // download() would refuse an installed pack; upgrade() accepts it because its folder is there
    // to be replaced.
    ASSERT_TRUE(manager->upgrade(polish));
    if (c.cancel) {
      ASSERT_TRUE(waitForPause(pauses + 1));
      manager->cancelDownload(polish);
      // Released after the cancel, so the transfer cannot finish first.
      server.releaseFilePauses();
    }
    ASSERT_TRUE(waitForEnd("en-pl-v3", ends + 1));
    // Cleaning up may follow the end event, so the queues run dry before the disk is examined.
    settle();
    const auto error = recorder->of(Event::Kind::end, "en-pl-v3").back().error;
    ASSERT_TRUE(error);
    if (c.expected) {
      ASSERT_TRUE(languagePackErrorCode(*error)) << describe(error);
      EXPECT_EQ(*languagePackErrorCode(*error), *c.expected);
    }
    // Same names, kinds and contents as before the attempt.
    EXPECT_EQ(treeOf(packs() / "en-pl-v3"), old);
    EXPECT_TRUE(polish.isInstalled());
    // No staging folder beside the packs.
    EXPECT_EQ(std::distance(fs::directory_iterator(packs()), fs::directory_iterator()), 1);
  }

  serve("en-pl-v3", packFixture("en-pl-v3.tar.gz"));
  const DialectPair englishToPolish = pair(DialectKey::en_us, DialectKey::pl);
  // Gets an answer for the old pack before the swap.
  ASSERT_TRUE(LanguagePack::translatorConfiguration(englishToPolish));
  const size_t installs = recorder->count(Event::Kind::installed, "en-pl-v3");
  // Taken after the failures, so whatever those attempts left in the temporary folder does not
  // count against this one.
  const auto temporaryBefore = treeOf(temporary());
  ASSERT_TRUE(manager->upgrade(polish));
  ASSERT_TRUE(waitForInstalled("en-pl-v3", installs + 1));
  EXPECT_FALSE(recorder->of(Event::Kind::installed, "en-pl-v3").back().error);
  EXPECT_EQ(treeOf(packs() / "en-pl-v3"), treeOf(packFixture("trees/en-pl-v3")));
  EXPECT_EQ(polish.guessConfiguration().description(), "quorvex-v3");
  // The new layout matches the catalogue's version, so no further upgrade is offered.
  EXPECT_FALSE(polish.canUpgrade());
  EXPECT_EQ(std::distance(fs::directory_iterator(packs()), fs::directory_iterator()), 1);
  // The staging folder and this attempt's temporary folder are gone.
  EXPECT_EQ(treeOf(temporary()), temporaryBefore);
}

// --- Removal and lookups -------------------------------------------------------

TEST_F(PackManagerTest, RemovalTellsTheObserversAndForgetsCachedAnswers) {
  // The pack is copied into place, as removal needs the files but no download.
  fs::create_directories(packs());
  fs::copy(packFixture("trees/en-de-v5"), packs() / "en-de-v5", fs::copy_options::recursive);
  const LanguagePack german = pack("en-de-v5");
  const DialectPair englishToGerman = pair(DialectKey::en_us, DialectKey::de);
  // Fills the cache with an answer that names the pack about to be removed.
  ASSERT_TRUE(LanguagePack::translatorConfiguration(englishToGerman));
  EXPECT_EQ(manager->languagePackForDownloadedDialectPair(englishToGerman), german);

  manager->remove(german);
  ASSERT_EQ(recorder->count(Event::Kind::removed, "en-de-v5"), 1u);
  EXPECT_FALSE(recorder->of(Event::Kind::removed, "en-de-v5")[0].error);
  EXPECT_FALSE(fs::exists(packs() / "en-de-v5"));
  // A cached answer would still name the removed pack here; remove() clears it.
  EXPECT_FALSE(LanguagePack::translatorConfiguration(englishToGerman));
  EXPECT_EQ(manager->languagePackForDownloadedDialectPair(englishToGerman), std::nullopt);

  // A pack found only among the bundle's resources cannot be removed.
  const fs::path bundle = home.path() / "bundle";
  fs::create_directories(bundle / "en-fr-v5");
  // Points the bundle's resources at this folder until the test ends, so the French pack is found
  // there and not among the installed folders.
  platform::files::testing::ScopedEnvironment variable("STILORA_BUNDLE", bundle.string());
  manager->remove(pack("en-fr-v5"));
  ASSERT_EQ(recorder->count(Event::Kind::removed, "en-fr-v5"), 1u);
  // remove() catches the failure and passes it to the observers, so the event comes with an error
  // and the call does not throw.
  EXPECT_TRUE(recorder->of(Event::Kind::removed, "en-fr-v5")[0].error);
  EXPECT_TRUE(fs::exists(bundle / "en-fr-v5"));
}

TEST_F(PackManagerTest, Lookups) {
  const DialectPair germanToEnglish = pair(DialectKey::de, DialectKey::en_uk);
  // The pack is listed as English to German, and the reverse direction finds it too.
  EXPECT_EQ(manager->pack(germanToEnglish)->packName, "en-de-v5");
  EXPECT_EQ(manager->pack(dialect(DialectKey::pt_br))->packName, "en-pt-BR-v3");
  EXPECT_EQ(manager->pack(dialect(DialectKey::fr_fr))->packName, "en-fr-v5");
  EXPECT_EQ(manager->pack(std::string("en-pl-v3"))->packName, "en-pl-v3");
  EXPECT_EQ(manager->pack(std::string("en-xx-v1")), std::nullopt);
  // The pair has a pack, but it is not installed yet; the folder created next changes just that.
  EXPECT_EQ(manager->languagePackForDownloadedDialectPair(germanToEnglish), std::nullopt);
  fs::create_directories(packs() / "en-de-v5");
  EXPECT_EQ(manager->languagePackForDownloadedDialectPair(germanToEnglish)->packName, "en-de-v5");
  EXPECT_EQ(manager->installedPacks().size(), 1u);
  // With 40 packs in the table and one installed, 39 are available.
  EXPECT_EQ(manager->availablePacks().size(), manager->allPacks().size() - 1);
  // Placeholders, installed packs and packs without a download location
  // start nothing.
  EXPECT_FALSE(manager->download(LanguagePack::placeholderLanguagePacks().at(0)));
  EXPECT_FALSE(manager->download(pack("en-de-v5")));
  // configure() also resets the catalogue, so the French pack looked up next is built under the
  // new entry.
  configure({{"api", {{"secureHost", ""}}}});
  EXPECT_FALSE(manager->download(pack("en-fr-v5")));
  // Holds for the whole test: refused downloads and plain lookups tell the observers nothing.
  EXPECT_TRUE(recorder->events().empty());
}

// --- Threads -------------------------------------------------------------------

// Four downloads at once while other threads add and remove observers:
// every observer that stays hears every event once (ThreadSanitizer checks
// the rest).
TEST_F(PackManagerTest, ObserversComeAndGoWhileFourPacksDownload) {
  const std::vector<std::string> names = {"en-pl-v3", "en-sv-v3", "en-it-v4", "en-fr-v5"};
  // The Polish archive stands in for all four, since the content does not matter for counting
  // events.
  for (const std::string& name : names) serve(name, packFixture("en-pl-v3.tar.gz"));
  std::vector<std::shared_ptr<Recorder>> staying;
  for (int i = 0; i < 3; ++i) {
    // Held in the vector for the whole test, next to the fixture's own recorder.
    staying.push_back(std::make_shared<Recorder>());
    manager->addObserver(staying.back());
  }
  for (const std::string& name : names) ASSERT_TRUE(manager->download(pack(name)));
  std::atomic<bool> done{false};
  std::vector<std::thread> churn;
  for (int t = 0; t < 3; ++t)
    churn.emplace_back([&] {
      while (!done) {
        auto passing = std::make_shared<Recorder>();
        manager->addObserver(passing);
        (void)manager->currentlyDownloadingPacks();
        (void)manager->downloadProgress(manager->allPacks());
        manager->removeObserver(passing);
      }
    });
  // The outcome is kept in a variable, not asserted at once: leaving the test with the threads
  // still running would destroy joinable threads and end the process.
  const bool finished = waitFor([&] {
    for (const std::string& name : names)
      if (recorder->count(Event::Kind::end, name) < 1 ||
          recorder->count(Event::Kind::installed, name) < 1)
        return false;
    return true;
  });
  // Set whether or not the wait succeeded, so the loops stop and the joins return.
  done = true;
  for (std::thread& thread : churn) thread.join();
  ASSERT_TRUE(finished);
  // Lets deliveries still under way reach the other observers, as the wait above watched just the
  // fixture's recorder.
  settle();
  for (const auto& observer : staying) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(observer->count(Event::Kind::start, name), 1u);
      EXPECT_EQ(observer->count(Event::Kind::end, name), 1u);
      EXPECT_EQ(observer->count(Event::Kind::installed, name), 1u);
      EXPECT_FALSE(observer->of(Event::Kind::installed, name)[0].error);
      // The last progress event is the finished state, so no late downloading event follows it.
      EXPECT_EQ(observer->of(Event::Kind::progress, name).back().progress, Progress::finished());
    }
  }
}

// Needs neither server nor home, so it stands outside the fixture.
TEST(PackManagerShared, OneInstanceUntilReset) {
  const auto identity = foundationkit::testing::testDeviceInfo();
  // Starts from no instance, whatever ran earlier in the process.
  LanguagePackManager::resetSharedInstanceForTesting();
  // Sized before the threads start. Each thread writes its own element, so no lock is needed.
  std::vector<std::shared_ptr<LanguagePackManager>> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // The index is captured by value, as the loop variable moves on while the threads run.
      seen[i] =
          LanguagePackManager::sharedInstance(foundationkit::TranslationApp::stilora, identity);
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& each : seen) EXPECT_EQ(each, seen[0]);
  LanguagePackManager::resetSharedInstanceForTesting();
  // `seen` still owns the first manager, so the new one cannot be given its address and the
  // comparison means something.
  EXPECT_NE(LanguagePackManager::sharedInstance(foundationkit::TranslationApp::stilora, identity),
            seen[0]);
  // Leaves no shared manager behind for later tests.
  LanguagePackManager::resetSharedInstanceForTesting();
}

}  // namespace
}  // namespace translationkit
