/*
 * Runs real downloads against a local TLS server in a temporary home and checks what lands on
 * disk, what the observers hear and which state remains. The fixture owns the server, a manager
 * and a Recorder that stores each callback with the thread kind it came on. A test serves an
 * archive, starts a download, then runs the main loop until the expected number of events has
 * arrived. Server pauses hold a transfer half-way, so that cancelling and replacing it can be
 * tested at a known point. Event counts add up over a test, so later waits ask for higher numbers.
 */
#include "SpeechKit/Packs/ASRPackManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "platform/dispatch/RunLoop.h"
#include "platform/files/FileError.h"
#include "platform/files/Files.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::RunLoop;
using platform::net::testing::FileRoute;
using platform::net::testing::LocalServer;
using platform::net::testing::TestCertificates;
using Progress = ASRPackManager::Progress;
using PackError = ASRPack::ASRPackError;

constexpr const char* kApiKey = "asr-key-0123456789abcdef0123456789abcdef0123456789abcdef012345678";

fs::path packFixture(const std::string& name) { return fs::path(STILORA_PACK_FIXTURES) / name; }
fs::path archiveFixture(const std::string& name) {
  return fs::path(STILORA_ARCHIVE_FIXTURES) / name;
}

// The stream is not checked, so a file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The acoustic model folder the speech pack archive was made from.
fs::path speechPackSource() {
  // The fixture holds a path as text; its final newline has to go, or it would become part of the
  // folder name.
  std::string text = readFile(packFixture("asr-source.txt"));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Quotes for the shell commands below; the path itself must not contain a single quote.
std::string quote(const fs::path& path) { return "'" + path.string() + "'"; }

// Gives "none" for success, which the order check of the first test relies on for its "installed
// none" entry.
std::string describe(const std::optional<platform::Error>& error) {
  if (!error) return "none";
  return error->domain() + " " + std::to_string(error->code()) + " " + error->message();
}

struct Event {
  enum class Kind { start, progress, end, installed, removed };
  Kind kind;
  std::string pack;
  Progress progress;
  std::optional<platform::Error> error;
  // Filled in by Recorder::record, not by the callbacks that build the event.
  bool onMain = false;
};

// Callbacks arrive on the main queue and on background threads, so the list is guarded by a mutex
// and handed out as a copy.
class Recorder : public ASRPackManagerObserver {
 public:
  void didStartDownloadOf(ASRPackManager&, const ASRPack& pack) override {
    record({Event::Kind::start, pack.packName(), {}, std::nullopt});
  }
  void didUpdateProgress(ASRPackManager&, const Progress& progress, const ASRPack& pack) override {
    record({Event::Kind::progress, pack.packName(), progress, std::nullopt});
  }
  void didEndDownloadOf(ASRPackManager&, const ASRPack& pack, const Error& error) override {
    record({Event::Kind::end, pack.packName(), {}, error});
  }
  void didFinishInstalling(ASRPackManager&, const ASRPack& pack, const Error& error) override {
    record({Event::Kind::installed, pack.packName(), {}, error});
  }
  void didRemove(ASRPackManager&, const ASRPack& pack, const Error& error) override {
    record({Event::Kind::removed, pack.packName(), {}, error});
  }

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Works on the copy from events() and takes no lock itself; locking here as well would deadlock
  // on the non-recursive mutex.
  std::vector<Event> of(Event::Kind kind, const std::string& pack) const {
    std::vector<Event> out;
    for (const Event& event : events())
      if (event.kind == kind && event.pack == pack) out.push_back(event);
    return out;
  }
  size_t count(Event::Kind kind, const std::string& pack) const { return of(kind, pack).size(); }

 private:
  void record(Event event) {
    // Has to be asked on the calling thread, as the observer contract differs by callback.
    event.onMain = RunLoop::isMainThread();
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Everything below the home that a step made, apart from allowed places.
class HomeWatch {
 public:
  explicit HomeWatch(const fs::path& home) : home_(home), before_(listing()) {}
  std::set<std::string> madeOutside(const std::vector<fs::path>& allowed) const {
    std::set<std::string> out;
    for (const std::string& entry : listing()) {
      // Compares names only: a new path is noticed, a changed content of an old file is not.
      if (before_.count(entry)) continue;
      const fs::path path = home_ / entry;
      bool inside = false;
      // The added slash keeps a sibling such as "asr_en_v12" from passing as part of "asr_en_v1".
      for (const fs::path& allow : allowed)
        inside = inside || path == allow || path.string().starts_with(allow.string() + "/");
      if (!inside) out.insert(entry);
    }
    return out;
  }

 private:
  std::set<std::string> listing() const {
    std::set<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(home_);
         it != fs::recursive_directory_iterator(); ++it)
      entries.insert(it->path().lexically_relative(home_).string());
    return entries;
  }
  // Must be declared before before_, whose initializer calls listing() and reads this path.
  fs::path home_;
  std::set<std::string> before_;
};

// A manager of its own in a temporary home, downloading over TLS from a
// local server that the configuration names as the secure API host, with
// the test CA trusted and a dummy key.
class SpeechPackTest : public ::testing::Test {
 protected:
  // The empty braces make a null JSON value, which is no object, so configure() merges nothing
  // into its defaults.
  void SetUp() override { configure({}); }

  void configure(const nlohmann::json& extra) {
    nlohmann::json entries = {
        {"api", {{"secureHost", "127.0.0.1:" + std::to_string(server.port())}}},
        {"net", {{"caFile", certificates.caFile.string()}}},
        {"asrPacks", {{"apiKey", kApiKey}}}};
    if (extra.is_object()) entries = foundationkit::Configuration::merged(entries, extra);
    // Ends the old scope before the new one begins. Assignment alone would build the new
    // configuration first and destroy the old one after it.
    configuration.reset();
    configuration = std::make_unique<foundationkit::testing::ScopedConfiguration>(
        home.path() / "config", entries);
  }

  // Stops what a test left running and lets late callbacks arrive while the recorder and the
  // server still exist.
  void TearDown() override {
    manager->cancelAllDownloads();
    settle();
  }

  // Lets pending work finish before a test claims that something did not happen. The empty block
  // waits for the results already queued; the main loop then runs for 0.05 seconds, since its
  // predicate is never true, and delivers what was posted there.
  void settle() {
    manager->resultQueue().sync([] {});
    RunLoop::main().runUntil([] { return false; }, 0.05);
  }

  static std::string pathOf(const std::string& packName) {
    return "/v4/packs/speech-recognition/" + packName + ".tar.gz";
  }
  void serve(const std::string& packName, const fs::path& fixture, FileRoute route = {}) {
    server.serveFileAt(pathOf(packName), readFile(fixture), route);
  }

  // The name must be in the catalogue, as the optional is dereferenced unchecked.
  ASRPack pack(const std::string& name) const { return *manager->pack(name); }
  fs::path packs() const { return *ASRPackManager::asrPacksDirectoryURL(); }
  fs::path temporary() const { return *platform::files::temporary(); }

  // Runs the main loop rather than sleeping: the start and end of a download are delivered on the
  // main queue and would not arrive while this thread blocks.
  bool waitFor(const std::function<bool()>& predicate, double seconds = 60) {
    return RunLoop::main().runUntil(predicate, seconds);
  }
  bool waitForEnd(const std::string& packName, size_t ends = 1) {
    return waitFor([&] { return recorder->count(Event::Kind::end, packName) >= ends; });
  }
  // Waits for both events because they come on different queues and either may be the last.
  bool waitForInstalled(const std::string& packName, size_t count = 1) {
    return waitFor([&] {
      return recorder->count(Event::Kind::end, packName) >= count &&
             recorder->count(Event::Kind::installed, packName) >= count;
    });
  }
  // The server counts pauses over its whole life, so a later wait in the same test needs a higher
  // count.
  bool waitForPause(int count = 1) {
    return server.waitFor([&] { return server.filePausesEntered() >= count; },
                          std::chrono::seconds(30));
  }

  // The order of these members matters: the certificates are written below the home, the server
  // needs them to listen, and the recorder registers with the manager. Destruction runs the other
  // way round.
  platform::files::testing::TemporaryHome home;
  TestCertificates certificates = TestCertificates::create(home.path() / "tls");
  LocalServer server{{.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)}};
  std::unique_ptr<foundationkit::testing::ScopedConfiguration> configuration;
  // Made before SetUp() writes the configuration, so the host, the key and the bounds have to be
  // looked up later, when a download runs.
  std::shared_ptr<ASRPackManager> manager = ASRPackManager::create(
      foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo());
  // The fixture shares ownership, which keeps the recorder alive for the whole test.
  std::shared_ptr<Recorder> recorder = [this] {
    auto made = std::make_shared<Recorder>();
    manager->addObserver(made);
    return made;
  }();
};

TEST_F(SpeechPackTest, InstallsTheModelFolderAndTellsEachStepInOrder) {
  // Small chunks make the body arrive in several pieces, which gives the progress checks below
  // more than two values to compare.
  serve("asr_en_v1", packFixture("asr_en_v1.tar.gz"), FileRoute{.chunkBytes = 256 * 1024});
  const ASRPack english = pack("asr_en_v1");
  EXPECT_EQ(manager->progress(english), Progress::inactive());
  ASSERT_TRUE(manager->download(english));
  ASSERT_TRUE(waitForInstalled("asr_en_v1"));

  // Error text is folded into the output, so a missing folder shows up there as well as in the
  // status.
  const auto diff = platform::files::testing::runCommand(
      "diff -r " + quote(speechPackSource()) + " " + quote(packs() / "asr_en_v1") + " 2>&1");
  EXPECT_EQ(diff.status, 0);
  EXPECT_EQ(diff.output, "");
  EXPECT_TRUE(english.isInstalled());

  const auto requests = server.fileRequests(pathOf("asr_en_v1"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].value("X-API-Key"), kApiKey);
  // The key must not reach a log in plain form.
  EXPECT_EQ(foundationkit::Redaction::redact(std::string("key ") + kApiKey), "key REDACTED");

  std::vector<std::string> order;
  // Starts below zero so that a first progress of 0.0 does not count as a decrease.
  double last = -1;
  bool decreasing = false;
  size_t downloading = 0;
  for (const Event& event : recorder->events()) {
    switch (event.kind) {
      case Event::Kind::start:
        order.push_back("start");
        EXPECT_TRUE(event.onMain);
        break;
      case Event::Kind::progress:
        if (event.progress.kind == Progress::Kind::downloading) {
          decreasing = decreasing || event.progress.progress < last;
          last = event.progress.progress;
          // Only the first downloading event enters the order, since their number depends on how
          // the body is split.
          if (downloading++ == 0) order.push_back("downloading");
        } else {
          order.push_back(event.progress.kind == Progress::Kind::extracting ? "extracting"
                                                                            : "finished");
          EXPECT_FALSE(event.onMain);
        }
        break;
      case Event::Kind::end:
        // The end is checked but left out of the order: it comes on the main queue while the
        // installation is reported on the unpacking queue, so their sequence is not fixed.
        EXPECT_TRUE(event.onMain);
        EXPECT_FALSE(event.error) << describe(event.error);
        break;
      case Event::Kind::installed:
        order.push_back("installed " + describe(event.error));
        EXPECT_FALSE(event.onMain);
        break;
      case Event::Kind::removed:
        order.push_back("removed");
        break;
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"start", "downloading", "extracting", "finished",
                                             "installed none"}));
  EXPECT_GT(downloading, 2u);
  EXPECT_FALSE(decreasing);
  // The last downloading value must be exactly 1.0, before extracting begins.
  EXPECT_EQ(last, 1.0);
  EXPECT_EQ(manager->progress(english), Progress::finished());
  EXPECT_EQ(manager->installedPacks(), std::vector<ASRPack>{english});
  EXPECT_TRUE(manager->currentlyDownloadingPacks().empty());
  // Installed packs are not downloaded again.
  EXPECT_FALSE(manager->download(english));
  // An installed pack is neither downloading nor available, so toggling it does nothing.
  EXPECT_FALSE(manager->toggleDownload(english));

  manager->remove(english);
  // No wait is needed, because remove() tells the observers before it returns.
  ASSERT_EQ(recorder->count(Event::Kind::removed, "asr_en_v1"), 1u);
  EXPECT_FALSE(recorder->of(Event::Kind::removed, "asr_en_v1")[0].error);
  EXPECT_FALSE(english.isInstalled());
  // A removed pack keeps its stored state.
  EXPECT_EQ(manager->progress(english), Progress::finished());
}

TEST_F(SpeechPackTest, ProgressForDisplay) {
  const ASRPack english = pack("asr_en_v1");
  const ASRPack german = pack("asr_de_v1");
  EXPECT_EQ(manager->downloadProgress(std::vector<ASRPack>{}), 1.0);
  // Each state with the fraction to show for it; the first row checks the lower bound, where 0.0
  // becomes 0.01.
  const struct {
    Progress state;
    double shown;
  } cases[] = {
      {Progress::downloading(0.0), 0.01}, {Progress::downloading(0.5), 0.5},
      {Progress::extracting(), 0.99},     {Progress::finished(), 1.0},
      {Progress::inactive(), 0.0},
  };
  for (const auto& c : cases) {
    // Stores the state directly, so no server or transfer is involved.
    manager->updateProgressState(c.state, SpeechPackEntry(english));
    EXPECT_EQ(manager->progress(english), c.state);
    EXPECT_DOUBLE_EQ(manager->downloadProgress(english), c.shown);
  }
  manager->updateProgressState(Progress::downloading(0.5), SpeechPackEntry(english));
  manager->updateProgressState(Progress::extracting(), SpeechPackEntry(german));
  // Half downloaded and extracting average to 0.745.
  EXPECT_DOUBLE_EQ(manager->downloadProgress({english, german}), (0.5 + 0.99) / 2);
  // Five table rows and the one extra update make six; the German update counts under its own
  // name.
  EXPECT_EQ(recorder->count(Event::Kind::progress, "asr_en_v1"), std::size(cases) + 1);

  // Without a stored state the disk decides.
  const ASRPack french = pack("asr_fr_v1");
  EXPECT_EQ(manager->progress(french), Progress::inactive());
  // An empty folder is enough, as a pack counts as installed when anything exists at its place.
  fs::create_directories(packs() / "asr_fr_v1");
  EXPECT_EQ(manager->progress(french), Progress::finished());
}

TEST_F(SpeechPackTest, Lookups) {
  using translationkit::Dialect;
  using translationkit::DialectKey;
  EXPECT_EQ(manager->allPacks(), ASRPack::all());
  EXPECT_EQ(manager->pack(translationkit::LanguageKey::de)->packName(), "asr_de_v1");
  // The lookup goes through the dialect's language, so the three English dialects end at one pack.
  for (DialectKey key : {DialectKey::en_us, DialectKey::en_uk, DialectKey::en_au})
    EXPECT_EQ(manager->pack(Dialect::dialects().at(key))->packName(), "asr_en_v1");
  // An unknown name and a language without a pack both give no result rather than a default.
  EXPECT_FALSE(manager->pack("asr_xx_v1"));
  EXPECT_FALSE(manager->pack(translationkit::LanguageKey::pl));
}

TEST_F(SpeechPackTest, CancelToggleAndFailedDownloads) {
  // The server stops after 100,000 bytes, which keeps the download running for as long as the
  // checks need.
  serve("asr_en_v1", packFixture("asr_en_v1.tar.gz"), FileRoute{.pauseAfter = 100'000});
  const ASRPack english = pack("asr_en_v1");
  // No task: nobody is told.
  manager->cancelDownload(english);
  settle();
  EXPECT_TRUE(recorder->events().empty());

  EXPECT_TRUE(manager->toggleDownload(english));
  // Makes sure that the transfer is really under way before it is cancelled.
  ASSERT_TRUE(waitForPause(1));
  EXPECT_EQ(manager->currentlyDownloadingPacks(), std::vector<ASRPack>{english});
  EXPECT_FALSE(manager->toggleDownload(english));  // cancels
  ASSERT_TRUE(waitForEnd("asr_en_v1"));
  // Released after the end was seen, so the cancel and not a completed body caused it. Settling
  // then gives a wrong second end the chance to appear.
  server.releaseFilePauses();
  settle();
  ASSERT_EQ(recorder->count(Event::Kind::end, "asr_en_v1"), 1u);
  EXPECT_EQ(recorder->of(Event::Kind::end, "asr_en_v1")[0].error,
            PackError::error(PackError::Code::userCancelled));
  EXPECT_TRUE(manager->currentlyDownloadingPacks().empty());
  // Cancelling does not reset the stored state; it is the missing task that shows the pack is no
  // longer downloading.
  EXPECT_EQ(manager->progress(english).kind, Progress::Kind::downloading);

  // A 404 ends the download with the status error; the state stays.
  serve("asr_en_v1", packFixture("asr_en_v1.tar.gz"), FileRoute{.status = 404});
  ASSERT_TRUE(manager->download(english));
  // The second end in this test: the cancel was the first.
  ASSERT_TRUE(waitForEnd("asr_en_v1", 2));
  const auto error = recorder->of(Event::Kind::end, "asr_en_v1").back().error;
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 404);
  EXPECT_EQ(error->domain(), foundationkit::HttpDownloadClient::StatusError::errorDomain);
  settle();
  // Neither the cancelled nor the refused download got as far as unpacking.
  EXPECT_EQ(recorder->count(Event::Kind::installed, "asr_en_v1"), 0u);
  // The new attempt put the progress back to 0.0, and the failed response did not move it.
  EXPECT_EQ(manager->progress(english), Progress::downloading(0.0));
}

// Two downloads make two transfers; only the registered task's result acts.
TEST_F(SpeechPackTest, EveryDownloadIsANewTaskAndOnlyTheLastActs) {
  serve("asr_en_v1", packFixture("asr_en_v1.tar.gz"), FileRoute{.pauseAfter = 100'000});
  const ASRPack english = pack("asr_en_v1");
  ASSERT_TRUE(manager->download(english));
  ASSERT_TRUE(waitForPause(1));
  const auto first = manager->downloadTaskForTesting(english);
  ASSERT_TRUE(manager->download(english));
  ASSERT_TRUE(waitForPause(2));
  const auto second = manager->downloadTaskForTesting(english);
  // A second download while one runs gets a task of its own and takes over the registration.
  EXPECT_NE(first, second);
  EXPECT_EQ(recorder->count(Event::Kind::start, "asr_en_v1"), 2u);
  // The replaced task fails; its result must not end the running one.
  first->cancel(false);
  settle();
  EXPECT_EQ(manager->currentlyDownloadingPacks(), std::vector<ASRPack>{english});
  EXPECT_EQ(recorder->count(Event::Kind::end, "asr_en_v1"), 0u);
  // The pause is lifted for the route before the held transfers go on, so that nothing stops
  // again.
  server.setFileRoute(pathOf("asr_en_v1"), FileRoute{});
  server.releaseFilePauses();
  ASSERT_TRUE(waitForInstalled("asr_en_v1"));
  settle();
  // Two requests reached the server, yet there is one installation and one end, both from the
  // second task.
  EXPECT_EQ(server.fileRequests(pathOf("asr_en_v1")).size(), 2u);
  EXPECT_EQ(recorder->count(Event::Kind::installed, "asr_en_v1"), 1u);
  EXPECT_EQ(recorder->count(Event::Kind::end, "asr_en_v1"), 1u);
  EXPECT_FALSE(recorder->of(Event::Kind::installed, "asr_en_v1")[0].error);

  // A cancel followed at once by a new download installs, with one cancel.
  manager->remove(english);
  serve("asr_en_v1", packFixture("asr_en_v1.tar.gz"), FileRoute{.pauseAfter = 100'000});
  // Earlier pauses are in the count already, so the waits below are relative to it.
  const int pauses = server.filePausesEntered();
  ASSERT_TRUE(manager->download(english));
  ASSERT_TRUE(waitForPause(pauses + 1));
  // The main loop does not run between these two calls, so the new task is registered before the
  // cancelled transfer's late result can be handled. That result must not touch the new download.
  manager->cancelDownload(english);
  ASSERT_TRUE(manager->download(english));
  ASSERT_TRUE(waitForPause(pauses + 2));
  server.setFileRoute(pathOf("asr_en_v1"), FileRoute{});
  server.releaseFilePauses();
  ASSERT_TRUE(waitForInstalled("asr_en_v1", 2));
  // Three ends by now: the first installation, the cancel and the second installation. The
  // installed count is two, as the cancel adds none.
  ASSERT_TRUE(waitForEnd("asr_en_v1", 3));
  settle();
  const auto ends = recorder->of(Event::Kind::end, "asr_en_v1");
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[1].error, PackError::error(PackError::Code::userCancelled));
  EXPECT_FALSE(ends[2].error);
  EXPECT_TRUE(english.isInstalled());
}

TEST_F(SpeechPackTest, BadArchivesEndWithTheirErrorAndWriteNothingOutside) {
  using foundationkit::GzipStream;
  using foundationkit::TarReader;
  // Lowers the bounds to 16 MiB (16 << 20 = 16,777,216 bytes) and 256 entries, so that the
  // oversized archives fail early. The manager exists already and must pick up the new values.
  configure({{"asrPacks", {{"maxUnpackedBytes", 16 << 20}, {"maxEntries", 256}}}});
  struct Case {
    const char* name;
    fs::path fixture;
    std::function<void(const std::optional<platform::Error>&)> check;
    // Whether the pack's folder is expected to exist afterwards.
    bool installs;
  };
  auto domainIs = [](std::string_view domain) {
    // Owns a copy of the domain, because the check runs after the view's argument may be gone. A
    // failed ASSERT leaves just this lambda, not the test.
    return [domain = std::string(domain)](const std::optional<platform::Error>& error) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->domain(), domain);
    };
  };
  // Checks the typed error, since the domain alone would not tell an exceeded bound from another
  // tar error.
  auto limit = [](const std::optional<platform::Error>& error) {
    ASSERT_TRUE(error && error->as<TarReader::Error>()) << describe(error);
    EXPECT_EQ(error->as<TarReader::Error>()->code, TarReader::Error::Code::limitExceeded);
  };
  auto none = [](const std::optional<platform::Error>& error) {
    EXPECT_FALSE(error) << describe(error);
  };
  // Absolute and parent-relative names unpack without an error, but their files must stay inside
  // the pack's folder. The other four must fail and leave no pack folder behind.
  const Case cases[] = {
      {"truncated", packFixture("truncated.tar.gz"), domainIs(GzipStream::GzipError::errorDomain),
       false},
      {"bomb", packFixture("bomb.tar.gz"), limit, false},
      {"many entries", packFixture("many-entries.tar.gz"), limit, false},
      {"absolute", archiveFixture("crafted/absolute.tar.gz"), none, true},
      {"dotdot", archiveFixture("crafted/dotdot.tar.gz"), none, true},
      {"links", archiveFixture("crafted/links.tar.gz"), domainIs("NSPOSIXErrorDomain"), false},
  };
  const ASRPack english = pack("asr_en_v1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // A case that installs would otherwise make the next download be refused. A missing folder is
    // no failure here.
    fs::remove_all(packs() / "asr_en_v1", ignored);
    serve("asr_en_v1", c.fixture);
    const size_t installs = recorder->count(Event::Kind::installed, "asr_en_v1");
    // Taken after the clean-up and before the download, so that it records just what this case
    // creates.
    const HomeWatch watch(home.path());
    ASSERT_TRUE(manager->download(english));
    // Counts grow from case to case, so the wait is for one more than before.
    ASSERT_TRUE(waitForInstalled("asr_en_v1", installs + 1));
    // Both ends carry the unpacking's error; the state is finished anyway.
    c.check(recorder->of(Event::Kind::installed, "asr_en_v1").back().error);
    c.check(recorder->of(Event::Kind::end, "asr_en_v1").back().error);
    EXPECT_EQ(manager->progress(english), Progress::finished());
    // Looks at the entry itself without following it, so even a dangling link in the pack's place
    // would be noticed.
    EXPECT_EQ(fs::exists(fs::symlink_status(packs() / "asr_en_v1")), c.installs);
    // The temporary folder is allowed because a failed unpacking leaves its files there.
    std::set<std::string> outside = watch.madeOutside({temporary(), packs() / "asr_en_v1"});
    outside.erase(packs().lexically_relative(home.path()).string());  // made on the first run
    EXPECT_EQ(outside, std::set<std::string>());
  }
}

TEST_F(SpeechPackTest, AnExistingDestinationFailsTheMove) {
  // The English archive stands in for the German one; the installation does not depend on its
  // content.
  serve("asr_de_v1", packFixture("asr_en_v1.tar.gz"));
  const ASRPack german = pack("asr_de_v1");
  ASSERT_TRUE(manager->download(german));
  // Planted after the download started: the pack does not count as
  // installed before, and the move refuses to replace it.
  fs::create_directories(packs() / "asr_de_v1" / "planted");
  ASSERT_TRUE(waitForInstalled("asr_de_v1"));
  const auto error = recorder->of(Event::Kind::installed, "asr_de_v1")[0].error;
  ASSERT_TRUE(error && platform::files::fileErrorCode(*error)) << describe(error);
  EXPECT_EQ(*platform::files::fileErrorCode(*error),
            platform::files::FileErrorCode::fileWriteFileExists);
  // The download's end carries the same error as the installation, not a success of the transfer.
  EXPECT_EQ(recorder->of(Event::Kind::end, "asr_de_v1")[0].error, error);
  EXPECT_EQ(manager->progress(german), Progress::finished());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(packs() / "asr_de_v1"))
    names.insert(entry.path().filename().string());
  // The old content is still there alone: the move neither merged the new files into it nor
  // replaced it.
  EXPECT_EQ(names, std::set<std::string>{"planted"});
}

TEST_F(SpeechPackTest, InstallsFromATemporaryFolderOnAnotherFileSystem) {
  // A rename cannot cross file systems, so this setup makes the installation move files from
  // memory-backed storage to the home. The home's folder name keeps parallel runs apart.
  const fs::path shm = fs::path("/dev/shm") / ("stilora-asr-" + home.path().filename().string());
  fs::create_directories(shm);
  const fs::path temporaryLink =
      platform::files::dataRoot() / "apps" / platform::files::bundleIdentifier() / "tmp";
  fs::create_directories(temporaryLink.parent_path());
  std::error_code ignored;
  // Creating the link fails when something already has its name, so an existing temporary folder
  // is removed first.
  fs::remove_all(temporaryLink, ignored);
  fs::create_directory_symlink(shm, temporaryLink);
  // The trailing slash makes stat look at the link's target rather than at the link.
  const auto type =
      platform::files::testing::runCommand("stat -f -c %T " + quote(temporaryLink.string() + "/"));
  if (type.output.find("tmpfs") == std::string::npos) {
    // This folder lies outside the temporary home, so the test has to remove it itself, here and
    // at its end.
    fs::remove_all(shm);
    GTEST_SKIP() << "/dev/shm is no tmpfs here";
  }
  serve("asr_en_v1", packFixture("asr_en_v1.tar.gz"));
  ASSERT_TRUE(manager->download(pack("asr_en_v1")));
  ASSERT_TRUE(waitForInstalled("asr_en_v1"));
  EXPECT_FALSE(recorder->of(Event::Kind::installed, "asr_en_v1").at(0).error)
      << describe(recorder->of(Event::Kind::installed, "asr_en_v1").at(0).error);
  // The copied tree must equal the source, as a move by renaming would leave it.
  const auto diff = platform::files::testing::runCommand(
      "diff -r " + quote(speechPackSource()) + " " + quote(packs() / "asr_en_v1") + " 2>&1");
  EXPECT_EQ(diff.output, "");
  fs::remove_all(shm);
}

TEST_F(SpeechPackTest, TwoPacksDownloadWhileObserversComeAndGo) {
  const std::vector<std::string> names = {"asr_en_v1", "asr_de_v1"};
  for (const std::string& name : names) serve(name, packFixture("asr_en_v1.tar.gz"));
  // A second observer that stays registered throughout, to show that the changes around it lose or
  // repeat none of its events.
  auto staying = std::make_shared<Recorder>();
  manager->addObserver(staying);
  for (const std::string& name : names) ASSERT_TRUE(manager->download(pack(name)));
  std::atomic<bool> done{false};
  std::vector<std::thread> churn;
  for (int t = 0; t < 3; ++t)
    churn.emplace_back([&] {
      // Registers and removes short-lived observers while notifications go out, and reads task and
      // progress state from the same threads to bring out races.
      while (!done) {
        auto passing = std::make_shared<Recorder>();
        manager->addObserver(passing);
        (void)manager->currentlyDownloadingPacks();
        (void)manager->downloadProgress(manager->allPacks());
        manager->removeObserver(passing);
      }
    });
  // The result is kept and asserted after the joins. An ASSERT here would return with joinable
  // threads, and their destructors would end the process.
  const bool finished = waitFor([&] {
    for (const std::string& name : names)
      if (recorder->count(Event::Kind::end, name) < 1 ||
          recorder->count(Event::Kind::installed, name) < 1)
        return false;
    return true;
  });
  done = true;
  for (std::thread& thread : churn) thread.join();
  ASSERT_TRUE(finished);
  // Leaves time for repeated events, which the exact counts below would reveal.
  settle();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(staying->count(Event::Kind::start, name), 1u);
    EXPECT_EQ(staying->count(Event::Kind::end, name), 1u);
    EXPECT_EQ(staying->count(Event::Kind::installed, name), 1u);
    EXPECT_FALSE(staying->of(Event::Kind::installed, name)[0].error);
  }
}

TEST(SpeechPackShared, OneInstanceUntilReset) {
  const auto identity = foundationkit::testing::testDeviceInfo();
  // Starts a fresh round, whatever ran earlier in the process.
  ASRPackManager::resetSharedInstanceForTesting();
  std::vector<std::shared_ptr<ASRPackManager>> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread writes its own slot of a vector sized beforehand, so the results need no lock.
      seen[i] = ASRPackManager::sharedInstance(foundationkit::TranslationApp::stilora, identity);
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& each : seen) EXPECT_EQ(each, seen[0]);
  // Drops the instance so that later tests do not inherit it.
  ASRPackManager::resetSharedInstanceForTesting();
}

TEST(SpeechPackError, ErrorsByCase) {
  const platform::Error invalid = PackError::error(PackError::Code::invalidInstallLocation);
  const platform::Error cancelled = PackError::error(PackError::Code::userCancelled);
  EXPECT_EQ(invalid.domain(), PackError::errorDomain);
  // Code 0 is a real error here; success is expressed by an empty optional instead.
  EXPECT_EQ(invalid.code(), 0);
  EXPECT_EQ(cancelled.code(), 1);
  // The typed value survives the wrapping, so callers can get back the case and not just its
  // number.
  ASSERT_TRUE(cancelled.as<PackError>());
  EXPECT_EQ(*cancelled.as<PackError>(), PackError{PackError::Code::userCancelled});
  EXPECT_NE(invalid, cancelled);
}

}  // namespace
}  // namespace speechkit
