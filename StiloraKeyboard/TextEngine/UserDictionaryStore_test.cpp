#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using Words = UserDictionaryStore::Words;

constexpr const char* kGroup = "group.com.quorvex.stilora.tests";

class UserDictionaryStoreTest : public ::testing::Test {
 public:
  platform::files::testing::TemporaryHome home{"org.stilora.dictionary-tests"};

  std::unique_ptr<UserDictionaryStore> makeStore(const std::string& group = kGroup) {
    return std::make_unique<UserDictionaryStore>(group, foundationkit::testing::testDeviceInfo());
  }
  fs::path folder() const { return *platform::files::appGroupContainer(kGroup) / "dictionary"; }
  std::optional<std::string> file(const std::string& name) const {
    std::ifstream in(folder() / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  void writeFile(const std::string& name, const std::string& contents) {
    fs::create_directories(folder());
    std::ofstream(folder() / name, std::ios::binary) << contents;
  }
};

TEST_F(UserDictionaryStoreTest, EdgeCases) {
  struct Case {
    std::string name;
    std::string userFile;     // before; "-" for no file
    std::string lexiconFile;  // before; "-" for no file
    std::function<void(UserDictionaryStore&)> act;
    Words userWords;
    Words lexiconWords;
    std::optional<std::string> userFileAfter;
    std::optional<std::string> lexiconFileAfter;
  };
  const std::vector<Case> cases = {
      {"adding Hello when hello is stored adds a second entry",
       "hello",
       "-",
       [](auto& s) { s.addUserWord("Hello"); },
       {"hello", "Hello"},
       {},
       "hello\nHello",
       ""},
      {"adding the empty text changes nothing and writes nothing",
       "-",
       "-",
       [](auto& s) { s.addUserWord(""); },
       {},
       {},
       std::nullopt,
       std::nullopt},
      {"adding a stored word writes nothing",
       "same",
       "-",
       [](auto& s) { s.addUserWord("same"); },
       {"same"},
       {},
       "same",
       std::nullopt},
      {"removing a word stored twice removes both",
       "a\nb\na\nc",
       "x",
       [](auto& s) { s.removeUserWord("a"); },
       {"b", "c"},
       {"x"},
       "b\nc",
       "x"},
      {"a word with a line feed is one line",
       "-",
       "-",
       [](auto& s) { s.addUserWord("two\nlines"); },
       {"two\nlines"},
       {},
       "two\\nlines",
       ""},
      {"the container app's appended word is kept",
       "first\nsecond",
       "-",
       [](auto& s) { s.addUserWord("third"); },
       {"first", "second", "third"},
       {},
       "first\nsecond\nthird",
       ""},
      {"a lexicon with no entries writes an empty file",
       "u",
       "old",
       [](auto& s) { s.setLexiconWords({}); },
       {"u"},
       {},
       "u",
       ""},
      {"lexicon words are kept as given",
       "-",
       "-",
       [](auto& s) {
         s.setLexiconWords({"omw", "omw", "brb"});
       },
       {},
       {"omw", "omw", "brb"},
       "",
       "omw\nomw\nbrb"},
      {"removing all words keeps the lexicon",
       "a\nb",
       "l",
       [](auto& s) { s.removeAllWords(); },
       {},
       {"l"},
       "",
       "l"},
      {"CR LF files and empty lines read as words",
       "a\r\n\r\nb\r\n",
       "-",
       [](auto& s) { s.updateFromFile(); },
       {"a", "b"},
       {},
       "a\r\n\r\nb\r\n",
       std::nullopt},
      {"words are not trimmed",
       " spaced ",
       "-",
       [](auto& s) { s.addUserWord("x"); },
       {" spaced ", "x"},
       {},
       " spaced \nx",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    if (c.userFile != "-") writeFile("userWords.txt", c.userFile);
    if (c.lexiconFile != "-") writeFile("lexiconWords.txt", c.lexiconFile);
    auto store = makeStore();
    store->loadFromFile();
    c.act(*store);
    store->flush();
    EXPECT_EQ(*store->userWords(), c.userWords);
    EXPECT_EQ(*store->lexiconWords(), c.lexiconWords);
    Words all = c.userWords;
    all.insert(all.end(), c.lexiconWords.begin(), c.lexiconWords.end());
    EXPECT_EQ(*store->dictionaryWords(), all);
    EXPECT_EQ(file("userWords.txt"), c.userFileAfter);
    EXPECT_EQ(file("lexiconWords.txt"), c.lexiconFileAfter);
  }
}

TEST_F(UserDictionaryStoreTest, MadeEmptyAndLoadedOnRequest) {
  writeFile("userWords.txt", "kept");
  auto store = makeStore();
  EXPECT_EQ(store->appGroupIdentifier(), kGroup);
  EXPECT_EQ(store->deviceInfo(), foundationkit::testing::testDeviceInfo());
  EXPECT_TRUE(store->dictionaryWords()->empty());
  store->loadFromFile();
  EXPECT_EQ(*store->userWords(), Words{"kept"});
  EXPECT_EQ(store->dictionaryFolderURL(), folder());
}

TEST(UserDictionaryFormat, EscapesAndReading) {
  struct Case {
    std::string word;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"a\nb", "a\\nb"},
      {"C:\\new", "C:\\\\new"},  // a backslash before "n" is not a line feed
      {"back\\", "back\\\\"},
      {"cr\rlf", "cr\\rlf"},
      {"v\vf\f", "v\\u000Bf\\u000C"},
      {"nel\u0085ls\u2028ps\u2029", "nel\\u0085ls\\u2028ps\\u2029"},
      {"\\u2028", "\\\\u2028"},
      {"\U0001F44D\U0001F3FD caf\u00e9", "\U0001F44D\U0001F3FD caf\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(UserDictionaryStore::encodeWords({c.word}), c.written);
    EXPECT_EQ(UserDictionaryStore::decodeWords(c.written), Words{c.word});
  }
  EXPECT_EQ(UserDictionaryStore::encodeWords({"a", "b"}), "a\nb");
  EXPECT_EQ(UserDictionaryStore::encodeWords({}), "");

  // Files written by the older format (only line feeds escaped) read as they
  // did: a backslash before anything else stays.
  const std::vector<std::pair<std::string, Words>> reads = {
      {"a\\b\nc:\\x\\", {"a\\b", "c:\\x\\"}},
      {"\\u0041 \\u20", {"\\u0041 \\u20"}},
      {"lower\\u000b", {"lower\v"}},
      {"one\\ntwo", {"one\ntwo"}},
      {"x\u2028y\u0085z\rw", {"x", "y", "z", "w"}},
  };
  for (const auto& [text, words] : reads) {
    EXPECT_EQ(UserDictionaryStore::decodeWords(text), words) << text;
  }
}

TEST_F(UserDictionaryStoreTest, WordsSurviveTheFilesWhateverTheyHold) {
  const std::vector<std::string> pieces = {
      "a",      "n",       "u",      "2028",   "000B",
      "\\",     "\\n",     "\n",     "\r",     "\v",
      "\f",     "\u0085",  "\u2028", "\u2029", "\U0001F44D\U0001F3FD",
      "\u00e9", "e\u0301", " ",      "\t"};
  std::mt19937 random(111);
  Words words;
  while (words.size() < 300) {
    std::string word;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) word += pieces[random() % pieces.size()];
    words.push_back(word);
  }
  EXPECT_EQ(UserDictionaryStore::decodeWords(UserDictionaryStore::encodeWords(words)), words);

  auto writer = makeStore();
  writer->setLexiconWords(words);
  writer->flush();
  auto reader = makeStore();
  reader->loadFromFile();
  EXPECT_EQ(*reader->lexiconWords(), words);
}

TEST_F(UserDictionaryStoreTest, FilesArePrivateAndWrittenWhole) {
  auto store = makeStore();
  store->addUserWord("private");
  store->flush();
  for (const char* name : {"userWords.txt", "lexiconWords.txt"}) {
    struct stat info {};
    ASSERT_EQ(::stat((folder() / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  // Nothing but the two files and the lock is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".lock", "lexiconWords.txt", "userWords.txt"}));
}

TEST_F(UserDictionaryStoreTest, WithoutAContainerNothingIsWritten) {
  auto store = makeStore("../escape");
  EXPECT_EQ(store->dictionaryFolderURL(), std::nullopt);
  store->addUserWord("memory");
  store->loadFromFile();
  EXPECT_EQ(*store->userWords(), Words{"memory"});
  EXPECT_FALSE(fs::exists(home.path() / "escape"));
}

// Four processes add 200 words each, released at the same moment; the lock
// around re-read, change and write keeps every word, and each process's
// pending words are written before it exits.
TEST_F(UserDictionaryStoreTest, FourProcessesAddingAtOnceKeepEveryWord) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int process = 0; process < 4; ++process) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char byte;
      (void)!::read(go[0], &byte, 1);  // returns when the parent closes the pipe
      // Left to the exit handler: the process ends with its writes pending.
      auto* store = new UserDictionaryStore(kGroup, foundationkit::testing::testDeviceInfo());
      store->loadFromFile();
      for (int i = 0; i < 200; ++i) {
        store->addUserWord("p" + std::to_string(process) + "-" + std::to_string(i));
      }
      std::exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto store = makeStore();
  store->loadFromFile();
  Words words = *store->userWords();
  EXPECT_EQ(words.size(), 800u);
  std::sort(words.begin(), words.end());
  EXPECT_EQ(std::unique(words.begin(), words.end()), words.end());
}

// While the container app holds the file lock, changes return at once and
// readers see them; the writes wait, are made together, and lose nothing.
TEST_F(UserDictionaryStoreTest, ChangesDoNotWaitForTheFiles) {
  writeFile("userWords.txt", "stored");
  auto store = makeStore();
  store->loadFromFile();
  const int held = ::open((folder() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // What the container app writes meanwhile is kept too.
  writeFile("userWords.txt", "stored\nfromApp");
  store->addUserWord("one");
  store->addUserWord("two");
  store->removeUserWord("stored");
  store->setLexiconWords({"brb"});
  EXPECT_EQ(*store->userWords(), (Words{"one", "two"}));
  EXPECT_EQ(*store->dictionaryWords(), (Words{"one", "two", "brb"}));
  EXPECT_EQ(file("userWords.txt"), "stored\nfromApp");
  ::close(held);
  store->flush();
  EXPECT_EQ(file("userWords.txt"), "fromApp\none\ntwo");
  EXPECT_EQ(file("lexiconWords.txt"), "brb");
  EXPECT_EQ(*store->userWords(), (Words{"fromApp", "one", "two"}));
}

// A write that died between its temporary file and the rename leaves the
// temporary file; the next load removes it and leaves everything else.
TEST_F(UserDictionaryStoreTest, ALoadRemovesTemporaryFilesOfDeadWrites) {
  writeFile("userWords.txt", "old");
  writeFile("userWords.txt.a1B2c3", "old\nsecret");
  writeFile("lexiconWords.txt.Zz9_x0", "secret");
  writeFile("userWords.txt.old", "kept");
  writeFile("notes.txt", "kept");
  auto store = makeStore();
  store->loadFromFile();
  EXPECT_EQ(*store->userWords(), Words{"old"});
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{".lock", "notes.txt", "userWords.txt", "userWords.txt.old"}));
}

// A process killed with SIGKILL at a seeded moment while it adds a word:
// the next open finds the old words or the old words and the new one, whole,
// and no file of the folder but the store's own holds the new word.
TEST_F(UserDictionaryStoreTest, AWriterKilledMidWriteLeavesOldOrNewAndNoCopy) {
  {
    auto store = makeStore();
    store->setLexiconWords({"lex"});
    for (const char* word : {"alpha", "beta"}) store->addUserWord(word);
  }
  // One word per run; the child tells when it starts and when it is done.
  auto runChild = [&](int run, std::optional<std::chrono::microseconds> killAfter) {
    int pipes[2];
    EXPECT_EQ(::pipe(pipes), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipes[0]);
      UserDictionaryStore store(kGroup, foundationkit::testing::testDeviceInfo());
      store.loadFromFile();
      (void)!::write(pipes[1], "s", 1);
      store.addUserWord("secret" + std::to_string(run));
      store.flush();
      (void)!::write(pipes[1], "d", 1);
      for (;;) ::pause();
    }
    ::close(pipes[1]);
    char byte = 0;
    EXPECT_EQ(::read(pipes[0], &byte, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    if (killAfter) {
      std::this_thread::sleep_for(*killAfter);
    } else {
      EXPECT_EQ(::read(pipes[0], &byte, 1), 1);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pipes[0]);
    return std::chrono::duration_cast<std::chrono::microseconds>(took);
  };
  // How long a write takes here sets the range of the kill points.
  const auto writeTime = runChild(-1, std::nullopt);
  Words expected{"alpha", "beta", "secret-1"};
  std::mt19937 random(28);
  std::uniform_int_distribution<int64_t> delay(0,
                                               std::max<int64_t>(writeTime.count() * 3 / 2, 200));
  int kept = 0;
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    const std::string word = "secret" + std::to_string(run);
    // The first run is killed at once and the second only after its write,
    // so both outcomes occur whatever this machine's write time.
    std::optional<std::chrono::microseconds> killAfter = std::chrono::microseconds(delay(random));
    if (run == 0) killAfter = std::chrono::microseconds(0);
    if (run == 1) killAfter = std::nullopt;
    runChild(run, killAfter);
    // Every file but the store's own, read before the store opens again.
    for (const auto& entry : fs::recursive_directory_iterator(folder())) {
      const std::string name = entry.path().filename();
      if (!entry.is_regular_file() || name == "userWords.txt" || name == "lexiconWords.txt")
        continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream contents;
      contents << in.rdbuf();
      if (contents.str().find(word) != std::string::npos) {
        // Only a temporary file of the dead write may; the open removes it.
        EXPECT_TRUE(name.starts_with("userWords.txt.")) << name;
      }
    }
    auto store = makeStore();
    store->loadFromFile();
    Words words = *store->userWords();
    if (words != expected) {
      expected.push_back(word);
      ++kept;
    }
    EXPECT_EQ(words, expected);
    EXPECT_EQ(*store->lexiconWords(), Words{"lex"});
    for (const auto& entry : fs::recursive_directory_iterator(folder())) {
      const std::string name = entry.path().filename();
      if (name == "userWords.txt" || name == "lexiconWords.txt") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream contents;
      contents << in.rdbuf();
      EXPECT_EQ(contents.str().find("secret"), std::string::npos) << name;
    }
  }
  // The kill points fell both before and after the rename.
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 50);
}

// The predictions queue reads while the main queue changes the dictionary:
// every snapshot a reader holds stays whole and unchanged.
TEST_F(UserDictionaryStoreTest, ReadersOnOtherThreadsDuringChanges) {
  auto store = makeStore();
  store->setLexiconWords({"lex1", "lex2"});
  std::atomic<bool> done{false};
  std::atomic<int> broken{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        auto words = store->dictionaryWords();
        auto copy = *words;
        if (copy.size() < 2 || copy[copy.size() - 2] != "lex1" || copy.back() != "lex2") ++broken;
        std::size_t length = 0;
        for (const auto& w : *words) length += w.size();
        if (*words != copy || length == 0) ++broken;
      }
    });
  }
  for (int i = 0; i < 60; ++i) {
    store->addUserWord("w" + std::to_string(i));
    if (i % 10 == 9) store->removeUserWord("w" + std::to_string(i - 5));
    if (i % 20 == 19) store->updateFromFile();
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(store->userWords()->size(), 54u);
}

TEST_F(UserDictionaryStoreTest, TheEnvironmentsStore) {
  writeFile("userWords.txt", "loaded");
  {
    sharedappkit::testing::ScopedTestEnvironment environment(kGroup);
    auto store = userDictionaryStore(environment.environment());
    EXPECT_EQ(store->appGroupIdentifier(), kGroup);
    EXPECT_EQ(store->deviceInfo(), environment.environment().deviceInfo());
    EXPECT_EQ(*store->userWords(), Words{"loaded"});  // read at creation
    EXPECT_EQ(userDictionaryStore(environment.environment()), store);
  }
  // Without a shared app group the product's own is used.
  sharedappkit::testing::ScopedTestEnvironment withoutGroup(std::nullopt);
  EXPECT_EQ(userDictionaryStore(withoutGroup.environment())->appGroupIdentifier(),
            "group.com.quorvex.stilora.ios");
}

// The main thread waits on the predictions queue while that queue asks for
// the store for the first time: nothing hops back to main, so it completes.
TEST_F(UserDictionaryStoreTest, AskingFromThePredictionsQueueWhileMainWaits) {
  sharedappkit::testing::ScopedTestEnvironment environment(kGroup);
  platform::dispatch::SerialQueue predictions("com.quorvex.stilora.predictions");
  auto fromQueue = predictions.sync([&] { return userDictionaryStore(environment.environment()); });
  EXPECT_EQ(fromQueue, userDictionaryStore(environment.environment()));
}

TEST_F(UserDictionaryStoreTest, TwoThreadsAskingAtOnceGetOneStore) {
  sharedappkit::testing::ScopedTestEnvironment environment(kGroup);
  std::shared_ptr<UserDictionaryStore> stores[2];
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (auto& store : stores) {
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      store = userDictionaryStore(environment.environment());
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  ASSERT_NE(stores[0], nullptr);
  EXPECT_EQ(stores[0], stores[1]);
}

}  // namespace
}  // namespace stilora
