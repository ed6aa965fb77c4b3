// The item files from outside: their modes, their names, what several
// processes see, and what a damaged or foreign folder gives.

#include "platform/keychain/ItemStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <random>
#include <thread>

#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::keychain {
namespace {

namespace fs = std::filesystem;
using files::testing::commandOutput;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Query query(std::optional<std::string> service, std::optional<std::string> account,
            std::optional<std::string> group = std::nullopt, bool sync = false) {
  Query q;
  q.service = std::move(service);
  q.account = std::move(account);
  q.accessGroup = std::move(group);
  q.synchronizable = sync;
  return q;
}

// The values of the items that `q` finds, oldest first; empty with the status
// when there are none.
std::pair<Status, std::vector<std::string>> values(ItemStore& store, const Query& q) {
  std::vector<Match> found;
  Status status = store.copyMatching(q, {.returnData = true, .matchLimit = MatchLimit::all}, found);
  std::vector<std::string> out;
  for (const auto& match : found) out.emplace_back(match.data->begin(), match.data->end());
  return {status, out};
}

std::string mode(const fs::path& path) {
  return commandOutput("stat -c %a '" + path.string() + "'");
}

class ItemStoreTest : public ::testing::Test {
 protected:
  files::testing::TemporaryHome home;
  ItemStore store = ItemStore::standard();
};

TEST_F(ItemStoreTest, QueriesSelectByIdentityAndAttributes) {
  ASSERT_EQ(store.add(query("svc", "ann"), bytes("a")), status::success);
  ASSERT_EQ(store.add(query("svc", "ann", "team.group"), bytes("a-group")), status::success);
  ASSERT_EQ(store.add(query("svc", "ann", std::nullopt, true), bytes("a-sync")), status::success);
  ASSERT_EQ(store.add(query("svc", "bob"), bytes("b")), status::success);
  ASSERT_EQ(store.add(query("other", "ann"), bytes("o")), status::success);
  Query locked = query("svc", "cat");
  locked.accessible = Accessibility::afterFirstUnlock;
  ASSERT_EQ(store.add(locked, bytes("c")), status::success);

  struct Case {
    const char* name;
    Query query;
    Status status;
    std::vector<std::string> values;
  };
  Query anyClassCat = query("svc", "cat");
  Query otherClassCat = query("svc", "cat");
  otherClassCat.accessible = Accessibility::whenUnlocked;
  const Case cases[] = {
      {"an absent group matches every group", query("svc", "ann"), 0, {"a", "a-group"}},
      {"an add without a group stored the empty group", query("svc", "ann", ""), 0, {"a"}},
      {"a named group", query("svc", "ann", "team.group"), 0, {"a-group"}},
      {"another group", query("svc", "ann", "elsewhere"), status::itemNotFound, {}},
      {"only synchronised items with the flag",
       query("svc", "ann", std::nullopt, true),
       0,
       {"a-sync"}},
      {"every account of a service", query("svc", std::nullopt), 0, {"a", "a-group", "b", "c"}},
      {"every service", query(std::nullopt, std::nullopt), 0, {"a", "a-group", "b", "o", "c"}},
      {"a never-saved account", query("svc", "dan"), status::itemNotFound, {}},
      {"an absent accessibility matches every class", anyClassCat, 0, {"c"}},
      {"another accessibility class is not found", otherClassCat, status::itemNotFound, {}},
  };
  for (const auto& c : cases) {
    auto [status, found] = values(store, c.query);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(found, c.values) << c.name;
  }

  // An add never overwrites, whatever else differs.
  Query again = query("svc", "ann");
  again.accessible = Accessibility::afterFirstUnlock;
  EXPECT_EQ(store.add(again, bytes("x")), status::duplicateItem);
  EXPECT_EQ(values(store, query("svc", "ann", "")).second, std::vector<std::string>{"a"});

  // Update and remove act on every match, and report none.
  EXPECT_EQ(store.update(query("svc", "ann"), bytes("new")), status::success);
  EXPECT_EQ(values(store, query("svc", "ann")).second, (std::vector<std::string>{"new", "new"}));
  EXPECT_EQ(values(store, query("svc", "ann", std::nullopt, true)).second,
            std::vector<std::string>{"a-sync"});
  EXPECT_EQ(store.update(query("svc", "dan"), bytes("x")), status::itemNotFound);
  EXPECT_EQ(store.remove(query("svc", "ann")), status::success);
  EXPECT_EQ(store.remove(query("svc", "ann")), status::itemNotFound);
  EXPECT_EQ(values(store, query("svc", "ann", std::nullopt, true)).second,
            std::vector<std::string>{"a-sync"});
}

TEST_F(ItemStoreTest, AttributeRecordsUseOurOwnKeys) {
  Query q = query("svc", "ann", "team");
  q.accessible = Accessibility::afterFirstUnlock;
  ASSERT_EQ(store.add(q, bytes("secret")), status::success);
  std::vector<Match> found;
  ASSERT_EQ(store.copyMatching(q, {.returnAttributes = true}, found), status::success);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].data);
  const Attributes& a = *found[0].attributes;
  EXPECT_EQ(std::get<std::string>(a.at("class")), "genericPassword");
  EXPECT_EQ(std::get<std::string>(a.at("service")), "svc");
  EXPECT_EQ(std::get<std::string>(a.at("account")), "ann");
  EXPECT_EQ(std::get<std::string>(a.at("accessGroup")), "team");
  EXPECT_EQ(std::get<bool>(a.at("synchronizable")), false);
  EXPECT_EQ(std::get<std::string>(a.at("accessible")), "afterFirstUnlock");
  EXPECT_GT(std::get<double>(a.at("creationDate")), 1.6e9);
}

TEST_F(ItemStoreTest, FilesArePrivateWhateverTheUmaskAndNameNoUserText) {
  const mode_t old = ::umask(0);
  const Status added = store.add(query("mail-service", "ann@example.org"), bytes("hunter2"));
  ::umask(old);
  ASSERT_EQ(added, status::success);

  EXPECT_EQ(mode(store.folder()), "700");
  std::vector<fs::path> items;
  for (const auto& entry : fs::directory_iterator(store.folder())) {
    EXPECT_EQ(mode(entry.path()), "600") << entry.path();
    if (entry.path().filename().string().front() != '.') items.push_back(entry.path());
  }
  ASSERT_EQ(items.size(), 1u);
  // No user text in any name under the home; the value is stored as it is,
  // guarded by the file's mode alone.
  const std::string names = commandOutput("find '" + home.path().string() + "'");
  for (const char* text : {"ann", "example", "mail", "hunter2"})
    EXPECT_EQ(names.find(text), std::string::npos) << text;
  EXPECT_EQ(commandOutput("grep -c hunter2 '" + items[0].string() + "'"), "1");
}

TEST_F(ItemStoreTest, AnUnsafeFolderIsNotUsed) {
  // A folder open to others is closed before use.
  fs::create_directories(store.folder());
  fs::permissions(store.folder(), fs::perms::all);
  ASSERT_EQ(store.add(query("svc", "ann"), bytes("a")), status::success);
  EXPECT_EQ(mode(store.folder()), "700");

  // A symlink in the folder's place is refused, and its target untouched.
  const fs::path elsewhere = home.path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path linked = home.path() / "linked-keychain";
  fs::create_directory_symlink(elsewhere, linked);
  ItemStore viaLink(linked);
  EXPECT_EQ(viaLink.add(query("svc", "ann"), bytes("a")), status::notAvailable);
  std::vector<Match> found;
  EXPECT_EQ(viaLink.copyMatching(query("svc", "ann"), {}, found), status::notAvailable);
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A file in the folder's place is not a keychain either.
  std::ofstream(home.path() / "plain") << "x";
  EXPECT_EQ(ItemStore(home.path() / "plain").add(query("svc", "ann"), bytes("a")),
            status::notAvailable);

  // A folder of another user (only root can make one here).
  if (::geteuid() == 0) {
    const fs::path foreign = home.path() / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
    EXPECT_EQ(ItemStore(foreign).add(query("svc", "ann"), bytes("a")), status::notAvailable);
  }
}

TEST_F(ItemStoreTest, ADamagedItemFailsAloneAndIsNeverOverwritten) {
  ASSERT_EQ(store.add(query("svc", "ann"), bytes("a")), status::success);
  ASSERT_EQ(store.add(query("svc", "bob"), bytes("b")), status::success);
  std::vector<fs::path> before;
  for (const auto& entry : fs::directory_iterator(store.folder()))
    if (entry.path().filename().string().front() != '.') before.push_back(entry.path());
  ASSERT_EQ(before.size(), 2u);
  // Find ann's file by elimination: remove bob, see which one is left.
  ASSERT_EQ(store.remove(query("svc", "bob")), status::success);
  fs::path annFile;
  for (const auto& entry : fs::directory_iterator(store.folder()))
    if (entry.path().filename().string().front() != '.') annFile = entry.path();
  ASSERT_EQ(store.add(query("svc", "bob"), bytes("b")), status::success);

  for (const char* damage : {"", "not json\n", "{\"class\":\"genericPassword\"}\nvalue"}) {
    std::ofstream(annFile, std::ios::trunc) << damage;
    std::vector<Match> found;
    EXPECT_EQ(store.copyMatching(query("svc", "ann"), {.returnData = true}, found),
              status::decodeError)
        << damage;
    EXPECT_EQ(store.copyMatching(query("svc", "ann", ""), {.returnData = true}, found),
              status::decodeError)
        << damage;
    EXPECT_EQ(store.update(query("svc", "ann"), bytes("x")), status::decodeError);
    EXPECT_EQ(store.add(query("svc", "ann"), bytes("x")), status::duplicateItem);
    EXPECT_EQ(values(store, query("svc", "bob")).second, std::vector<std::string>{"b"});
    EXPECT_EQ(values(store, query("svc", "carl")).first, status::itemNotFound);
    EXPECT_EQ(values(store, query("svc", std::nullopt)).second, std::vector<std::string>{"b"});
  }
  // A whole item copied under another item's name is not that item.
  fs::copy_file(before[0] == annFile ? before[1] : before[0], annFile,
                fs::copy_options::overwrite_existing);
  EXPECT_EQ(values(store, query("svc", "ann")).first, status::decodeError);
}

TEST_F(ItemStoreTest, TwoProcessesAddingOneItemLeaveOneWinner) {
  for (int round = 0; round < 5; ++round) {
    const Query q = query("race", "round-" + std::to_string(round));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char c;
        (void)!::read(go[0], &c, 1);  // start together
        Status status = ItemStore::standard().add(q, bytes("child-" + std::to_string(child)));
        ::_exit(status == status::success ? 0 : status == status::duplicateItem ? 1 : 2);
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // releases both children at once
    std::vector<int> codes;
    for (pid_t pid : children) {
      int wstatus = 0;
      ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
      ASSERT_TRUE(WIFEXITED(wstatus));
      codes.push_back(WEXITSTATUS(wstatus));
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1})) << "round " << round;
    auto [status, found] = values(store, q);
    EXPECT_EQ(status, status::success);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("child-", 0), 0u);
  }
}

// Whether any file in `folder` holds `needle`, every byte of every file read.
std::vector<std::string> filesHolding(const fs::path& folder, const std::string& needle,
                                      const std::string& except = "") {
  std::vector<std::string> holders;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == except) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (content.find(needle) != std::string::npos) holders.push_back(name);
  }
  return holders;
}

bool holdsTemporaryFile(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().starts_with(".tmp-")) return true;
  return false;
}

// Stops the process while a temporary file of the store is in the folder;
// false when that never happened within a generous bound.
bool stopWhileTemporaryFileExists(pid_t pid, const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!holdsTemporaryFile(folder)) continue;
    ::kill(pid, SIGSTOP);
    int wstatus = 0;
    if (::waitpid(pid, &wstatus, WUNTRACED) != pid || !WIFSTOPPED(wstatus)) return false;
    if (holdsTemporaryFile(folder)) return true;
    ::kill(pid, SIGCONT);
  }
  return false;
}

// A writer killed at a random point of an update leaves the old value or the
// new one, and no other copy of either: the next store to open the folder
// clears it, and so does a delete by a store that was open all along.
TEST_F(ItemStoreTest, AWriterKilledMidUpdateLeavesNoCopyOfTheSecret) {
  std::mt19937 random(28);
  std::uniform_int_distribution<int> delayMicroseconds(0, 50000);
  // Large values keep the writer inside its write long enough to be hit.
  auto secret = [](const std::string& tag) { return tag + std::string(2 << 20, '#') + tag; };
  int roundsWithOrphans = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Query q = query("crash", "account-" + std::to_string(round));
    const std::string oldValue = secret("old-" + std::to_string(round));
    const std::string newValue = secret("new-" + std::to_string(round));
    ItemStore openAllAlong = ItemStore::standard();
    ASSERT_EQ(openAllAlong.add(q, bytes(oldValue)), status::success);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      ItemStore writer = ItemStore::standard();
      const Bytes value = bytes(newValue);
      (void)!::write(ready[1], "r", 1);
      for (;;)
        if (writer.update(q, value) != status::success) ::_exit(1);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    const fs::path folder = openAllAlong.folder();
    if (round % 5 == 0) {
      // Random kill points may all miss the short window between write and
      // rename on a fast disk, so some rounds stop the writer inside it.
      ASSERT_TRUE(stopWhileTemporaryFileExists(pid, folder))
          << "the writer never wrote a temporary file";
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    }
    ::kill(pid, SIGKILL);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the writer stopped on its own";

    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with(".tmp-")) {
        ++roundsWithOrphans;
        break;
      }

    if (round % 2 == 0) {
      ItemStore reopened = ItemStore::standard();
      auto [status, found] = values(reopened, q);
      ASSERT_EQ(status, status::success);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_TRUE(found[0] == oldValue || found[0] == newValue);
      // The item's own file (the one item file of the folder: earlier
      // rounds deleted theirs) may hold the value; nothing else may.
      std::vector<std::string> itemFiles;
      for (const auto& entry : fs::directory_iterator(folder))
        if (!entry.path().filename().string().starts_with(".")) {
          itemFiles.push_back(entry.path().filename().string());
        }
      ASSERT_EQ(itemFiles.size(), 1u);
      const std::string itemFile = itemFiles[0];
      EXPECT_EQ(filesHolding(folder, oldValue, itemFile), std::vector<std::string>{});
      EXPECT_EQ(filesHolding(folder, newValue, itemFile), std::vector<std::string>{});
      EXPECT_EQ(filesHolding(folder, *q.account, itemFile), std::vector<std::string>{});
      ASSERT_EQ(reopened.remove(q), status::success);
    } else {
      ASSERT_EQ(openAllAlong.remove(q), status::success);
    }
    // Deleted means gone from every file.
    EXPECT_EQ(filesHolding(folder, "old-" + std::to_string(round)), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(folder, "new-" + std::to_string(round)), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(folder, *q.account), std::vector<std::string>{});
  }
  // At least the rounds that stopped the writer inside the window between
  // write and rename left a temporary file for the clean-up to find.
  EXPECT_GE(roundsWithOrphans, 10);
}

}  // namespace
}  // namespace platform::keychain
