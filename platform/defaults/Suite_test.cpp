/*
 * Checks a defaults suite against real SQLite files in a temporary home, partly through its own
 * interface and partly from outside: raw rows written with the SQLite API, the sqlite3
 * command-line tool, and forked child processes. Where several connections matter, they meet by
 * opening the same suite name or path. Child processes open connections of their own and report
 * through a pipe and an exit code, because an expectation that fails in a child is not recorded in
 * the parent. The last tests set several processes on one file and compare the outcome with what a
 * serial run would leave.
 */
#include "platform/defaults/Suite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "platform/defaults/ValueCoding.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::defaults {
namespace {

using files::testing::TemporaryHome;
namespace fs = std::filesystem;

// Drops whatever else the command result holds, so a failing command shows up as text that differs
// from the expected output.
std::string run(const std::string& command) { return files::testing::runCommand(command).output; }

// Single quotes keep spaces and shell characters in the path literal; the path itself must not
// contain a single quote.
std::string quotedPath(const fs::path& path) { return "'" + path.string() + "'"; }

// Writes a raw row, bypassing the encoder, as a damaged or foreign writer would.
void putRawRow(const fs::path& path, const std::string& key, const std::string& blob) {
  sqlite3* db = nullptr;
  // A failed ASSERT returns from this helper but not from the test that called it, which carries
  // on without the row.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO defaults (key, value) VALUES (?, ?)", -1,
                               &statement, nullptr),
            SQLITE_OK);
  // The key is bound up to its first NUL, while the blob below has an explicit length and may hold
  // any bytes. SQLITE_TRANSIENT makes SQLite take its own copies.
  sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(statement, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// GoogleTest builds a new fixture for each test, so the home is in place before the test body
// opens any suite.
class SuiteTest : public ::testing::Test {
 protected:
  TemporaryHome home{"com.example.defaults"};
};

TEST_F(SuiteTest, WhereSuitesLive) {
  struct Case {
    std::optional<std::string> name;
    std::optional<fs::path> file;  // relative to the home; absent: refused
  };
  // An absent name means the standard suite, whereas an empty one is refused. The "group." prefix
  // picks the other folder but does not excuse an unsafe name: "group./x" is refused too.
  const std::vector<Case> cases = {
      {std::nullopt, "apps/com.example.defaults/Library/Preferences/com.example.defaults.sqlite"},
      {"group.com.quorvex.stilora",
       "app-groups/group.com.quorvex.stilora/Library/Preferences/group.com.quorvex.stilora.sqlite"},
      {"settings.extra", "apps/com.example.defaults/Library/Preferences/settings.extra.sqlite"},
      {"../escape", std::nullopt},
      {"group./x", std::nullopt},
      {"", std::nullopt},
      {".hidden", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("(standard)"));
    auto suite = c.name ? Suite::open(*c.name) : Suite::open();
    // Also guards the dereferences below: past this line a suite that opened has an expected file
    // to compare with.
    ASSERT_EQ(suite != nullptr, c.file.has_value());
    if (!suite) continue;
    EXPECT_EQ(suite->path(), home.path() / *c.file);
    EXPECT_EQ(suite->name(), c.name);
    EXPECT_TRUE(fs::exists(suite->path()));
  }
}

TEST_F(SuiteTest, EveryKindRoundTripsExactly) {
  // A NaN compares unequal even to itself, so this value can only be checked through its bytes.
  // The low bits 0x123 are the payload that a careless conversion would lose.
  const double awkward = std::bit_cast<double>(uint64_t{0x7ff8000000000123});  // a NaN payload
  struct Case {
    const char* key;
    Value value;
  };
  // Pairs such as 1, 1.0 and true, or empty text and empty data, are there because a store that
  // merges kinds would give back a value that looks right but has another kind.
  const std::vector<Case> cases = {
      {"integer one", Value(1)},
      {"double one", Value(1.0)},
      {"Boolean true", Value(true)},
      {"Boolean false", Value(false)},
      {"int64 min", Value(std::numeric_limits<int64_t>::min())},
      {"negative zero", Value(-0.0)},
      {"smallest subnormal", Value(std::numeric_limits<double>::denorm_min())},
      {"NaN with payload", Value(awkward)},
      {"empty text", Value("")},
      {"text", Value("Grüße, 世界")},
      {"data with NUL bytes", Value(Data{0, 1, 0, 255, 0})},
      {"empty data", Value(Data{})},
      {"date", Value(Date{1'798'761'600.123456789})},
      {"mixed array", Value(Array{1, 1.0, true, "1", Data{1}, Date{1}})},
      {"nested", Value(Dictionary{{"a", Array{Array{Dictionary{{"", Array{}}}}}},
                                  {"b\0c", Dictionary{}},
                                  {"z", Dictionary{{"k", -1}}}})},
  };
  auto suite = Suite::open("group.round.trip");
  ASSERT_TRUE(suite);
  for (const Case& c : cases) ASSERT_TRUE(suite->set(c.key, c.value)) << c.key;
  // A second connection reads what the first wrote, bit for bit.
  auto reader = Suite::open("group.round.trip");
  ASSERT_TRUE(reader);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto back = reader->object(c.key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind(), c.value.kind());
    // Comparing encodings rather than values makes the NaN case work and tells -0.0 from 0.0,
    // which == would treat as equal.
    EXPECT_EQ(encode(*back), encode(c.value));
  }
  EXPECT_FALSE(reader->object("absent"));
  // Empty text is a present value, unlike the missing key above.
  EXPECT_EQ(reader->stringValue("empty text"), "");
  // The keys in the table are distinct, so the number of rows must equal the number of cases; a
  // row that failed to decode would make it smaller.
  EXPECT_EQ(reader->dictionaryRepresentation().size(), cases.size());
}

// Most of the stored values are some form of 3, so a read that converted too eagerly, say text "3"
// to an integer, would return something plausible instead of absent.
TEST_F(SuiteTest, TypedReadsOfAnotherKindAreAbsent) {
  auto suite = Suite::open();
  ASSERT_TRUE(suite);
  suite->set("bool", true);
  suite->set("int", 3);
  suite->set("real", 2.5);
  suite->set("integral real", 4.0);
  suite->set("text", "3");
  suite->set("data", Data{'3'});
  suite->set("date", Date{3});
  suite->set("array", Array{3});
  suite->set("dict", Dictionary{{"3", 3}});

  EXPECT_EQ(suite->boolValue("bool"), true);
  EXPECT_EQ(suite->integerValue("int"), 3);
  EXPECT_EQ(suite->doubleValue("int"), 3.0);
  // Numbers cross kinds when nothing is lost: 4.0 reads as the integer 4, while 2.5 under "real"
  // has no integer reading.
  EXPECT_EQ(suite->integerValue("integral real"), 4);
  EXPECT_EQ(suite->doubleValue("real"), 2.5);
  EXPECT_EQ(suite->stringValue("text"), "3");
  EXPECT_EQ(suite->dataValue("data"), Data{'3'});
  EXPECT_EQ(suite->dateValue("date"), Date{3});
  EXPECT_EQ(suite->arrayValue("array"), Array{3});
  EXPECT_EQ(suite->dictionaryValue("dict"), (Dictionary{{"3", 3}}));

  // Which keys each typed read accepts; every other key reads as absent.
  struct Read {
    const char* name;
    std::function<bool(const std::string&)> present;
    std::vector<std::string> accepted;
  };
  const std::vector<Read> reads = {
      {"bool", [&](auto& k) { return suite->boolValue(k).has_value(); }, {"bool"}},
      {"integer",
       [&](auto& k) { return suite->integerValue(k).has_value(); },
       {"int", "integral real"}},
      {"double",
       [&](auto& k) { return suite->doubleValue(k).has_value(); },
       {"int", "real", "integral real"}},
      {"string", [&](auto& k) { return suite->stringValue(k).has_value(); }, {"text"}},
      {"data", [&](auto& k) { return suite->dataValue(k).has_value(); }, {"data"}},
      {"date", [&](auto& k) { return suite->dateValue(k).has_value(); }, {"date"}},
      {"array", [&](auto& k) { return suite->arrayValue(k).has_value(); }, {"array"}},
      {"dictionary", [&](auto& k) { return suite->dictionaryValue(k).has_value(); }, {"dict"}},
  };
  // Includes "none", which is not stored, so every typed read is also tried on a missing key.
  // Eight reads over ten keys make 80 checks.
  const std::vector<std::string> keys = {"bool", "int",  "real",  "integral real", "text",
                                         "data", "date", "array", "dict",          "none"};
  for (const Read& read : reads) {
    for (const auto& key : keys) {
      bool accepted = std::count(read.accepted.begin(), read.accepted.end(), key) > 0;
      EXPECT_EQ(read.present(key), accepted) << read.name << " of " << key;
    }
  }
}

TEST_F(SuiteTest, FileIsSoundAndHoldsExactlyTheKeysWritten) {
  auto suite = Suite::open("group.integrity");
  ASSERT_TRUE(suite);
  suite->set("b", 1);
  suite->set("a", "x");
  suite->set("c", Array{});
  suite->set("gone", true);
  suite->remove("gone");
  // Removing a key that has no row must leave the file sound; the listing below shows that it
  // added nothing.
  suite->remove("never there");
  EXPECT_TRUE(suite->synchronize());
  // The tool runs its two SQL arguments in order, so "ok" from the integrity check comes first and
  // the sorted keys follow. "gone" must not appear.
  EXPECT_EQ(run("sqlite3 " + quotedPath(suite->path()) +
                " 'PRAGMA integrity_check' 'SELECT key FROM defaults ORDER BY key'"),
            "ok\na\nb\nc\n");
  // WAL mode is recorded in the database file, which is why a separate process can see it.
  EXPECT_EQ(run("sqlite3 " + quotedPath(suite->path()) + " 'PRAGMA journal_mode'"), "wal\n");
}

TEST_F(SuiteTest, UndecodableRowReadsAsAbsent) {
  auto suite = Suite::open("group.damaged");
  ASSERT_TRUE(suite);
  suite->set("good", 1);
  // This blob must fail to decode. It goes in behind the suite's back, after the suite has opened
  // the file.
  putRawRow(suite->path(), "bad", "i\x01\x02");
  putRawRow(suite->path(), "text row", "T");  // a valid blob: shows the raw writer works
  EXPECT_FALSE(suite->object("bad"));
  EXPECT_FALSE(suite->integerValue("bad"));
  EXPECT_EQ(suite->boolValue("text row"), true);
  // One bad row is left out of the dictionary without spoiling the rest.
  EXPECT_EQ(suite->dictionaryRepresentation().count("bad"), 0u);
  // The damaged row can be overwritten like any other.
  EXPECT_TRUE(suite->set("bad", 2));
  EXPECT_EQ(suite->integerValue("bad"), 2);
}

TEST_F(SuiteTest, ForeignFileIsRefusedAndLeftAlone) {
  auto folder = files::preferences();
  ASSERT_TRUE(folder);
  fs::path file = *folder / "notes.sqlite";
  // The temporary stream is closed at the end of this statement, so the text is on file before it
  // is copied.
  std::ofstream(file) << "These are my notes, not a database.\n";
  fs::copy_file(file, home.path() / "copy");

  EXPECT_FALSE(Suite::open("notes"));
  // cmp prints nothing and succeeds when the files are equal, so "same" alone means that not a
  // byte changed.
  EXPECT_EQ(
      run("cmp " + quotedPath(file) + " " + quotedPath(home.path() / "copy") + " && echo same"),
      "same\n");
  // A -wal file here would mean that the refused open had gone as far as using WAL mode on someone
  // else's file.
  EXPECT_FALSE(fs::exists(file.string() + "-wal"));

  // A database of another shape is no suite either, and is not changed.
  fs::path other = *folder / "other.sqlite";
  // The table has the name the suite uses but lacks its key and value columns, so checking the
  // table name alone would wrongly accept it.
  run("sqlite3 " + quotedPath(other) + " 'CREATE TABLE defaults (name TEXT)'");
  fs::copy_file(other, home.path() / "other-copy");
  EXPECT_FALSE(Suite::open("other"));
  EXPECT_EQ(run("cmp " + quotedPath(other) + " " + quotedPath(home.path() / "other-copy") +
                " && echo same"),
            "same\n");
}

TEST_F(SuiteTest, IncrementAndUpdate) {
  auto suite = Suite::open();
  ASSERT_TRUE(suite);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    std::optional<Value> stored;
    int64_t by;
    int64_t expected;
  };
  // The saturating cases stop at the limit where plain addition would overflow: kMax - 1 plus 5
  // gives kMax. Text "40" counts as 0 rather than being parsed, so adding 2 gives 2, not 42.
  const std::vector<Case> cases = {
      {"absent counts as 0", std::nullopt, 3, 3},
      {"zero on absent writes nothing", std::nullopt, 0, 0},
      {"integer", Value(40), 2, 42},
      {"integral double", Value(40.0), 2, 42},
      {"text counts as 0", Value("40"), 2, 2},
      {"Boolean counts as 0", Value(true), 2, 2},
      {"saturates up", Value(kMax - 1), 5, kMax},
      {"saturates down", Value(kMin + 1), -5, kMin},
      {"negative", Value(1), -3, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that the cases with nothing stored really start from
    // an absent key.
    suite->remove("n");
    if (c.stored) suite->set("n", *c.stored);
    EXPECT_EQ(suite->increment("n", c.by), c.expected);
    // Adding 0 to an absent key reports 0 yet must not create a row.
    if (!c.stored && c.by == 0) {
      EXPECT_FALSE(suite->object("n"));
    } else {
      EXPECT_EQ(suite->object("n"), Value(c.expected));
    }
  }

  EXPECT_TRUE(suite->update("u", [](const std::optional<Value>& old) {
    EXPECT_FALSE(old);
    return Value("first");
  }));
  // Dereferences the old value without a check, relying on the update above having stored "first"
  // as text.
  EXPECT_TRUE(suite->update(
      "u", [](const std::optional<Value>& old) { return Value(*old->asString() + "+second"); }));
  EXPECT_EQ(suite->stringValue("u"), "first+second");
  // An absent result removes the key, and the update still counts as committed.
  EXPECT_TRUE(suite->update("u", [](const std::optional<Value>&) { return std::nullopt; }));
  EXPECT_FALSE(suite->object("u"));
}

TEST_F(SuiteTest, TransactionCommitsOrRollsBackEveryKey) {
  auto suite = Suite::open();
  ASSERT_TRUE(suite);
  suite->set("a", Value(1));
  suite->set("b", Value("keep"));

  // Reads inside see the transaction's own writes; all keys commit together.
  EXPECT_TRUE(suite->transaction([](Suite::Transaction& t) {
    EXPECT_EQ(t.object("a"), Value(1));
    t.set("a", Value(2));
    EXPECT_EQ(t.object("a"), Value(2));
    t.remove("b");
    EXPECT_FALSE(t.object("b"));
    // The result of the last write doubles as the body's decision to commit.
    return t.set("c", Value(Array{Value("x")}));
  }));
  EXPECT_EQ(suite->object("a"), Value(2));
  EXPECT_FALSE(suite->object("b"));
  EXPECT_EQ(suite->object("c"), Value(Array{Value("x")}));

  Value tooDeep("leaf");
  // The text has depth 0 and each pass wraps it in one more array. The loop runs kMaxDepth + 1
  // times, so the value ends exactly one level past what the encoding allows.
  for (size_t i = 0; i <= kMaxDepth; ++i) tooDeep = Value(Array{tooDeep});
  struct Case {
    const char* name;
    std::function<bool(Suite::Transaction&)> body;
  };
  const std::vector<Case> rollbacks = {
      {"the body declines",
       [](Suite::Transaction& t) {
         t.set("a", Value(99));
         return false;
       }},
      {"one write fails, the others stand for nothing",
       [&](Suite::Transaction& t) {
         t.set("a", Value(99));
         // The body goes on to return true, so it is the failed write alone that must undo the
         // earlier one to "a".
         EXPECT_FALSE(t.set("deep", tooDeep));
         return true;
       }},
  };
  for (const Case& c : rollbacks) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(suite->transaction(c.body));
    EXPECT_EQ(suite->object("a"), Value(2));
    EXPECT_FALSE(suite->object("deep"));
  }
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void and not fit the callback.
  EXPECT_THROW(suite->transaction([](Suite::Transaction& t) -> bool {
    t.set("a", Value(99));
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(suite->object("a"), Value(2));
  // The suite is usable afterwards: no transaction was left open.
  EXPECT_TRUE(suite->set("a", Value(3)));
  EXPECT_EQ(suite->integerValue("a"), 3);
}

// Runs `body` in a child process and gives the lines it wrote to `out`.
class Child {
 public:
  // The body runs inside this constructor, in the child's copy of the parent's memory. It may
  // therefore capture the caller's locals by reference, but nothing it changes there reaches the
  // parent.
  template <typename Body>
  explicit Child(Body body) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // Output is gathered in memory and sent when the body is done. A child thus does not stall
      // on a full pipe in the middle of its work, and several children really run side by side
      // although the parent reads them one after another.
      std::ostringstream out;
      // The exit code is the child's verdict. The child leaves through _exit, without running
      // destructors or returning from the constructor; otherwise it would carry on with the
      // parent's test and tear down the fixture.
      int code = body(out) ? 0 : 1;
      std::string text = out.str();
      for (size_t done = 0; done < text.size();) {
        // A write to a pipe may take less than it was given, so the loop continues from what has
        // been sent.
        ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::_exit(code);
    }
    ::close(fds[1]);
    // The parent has closed its write end, without which its reads would not reach end of file
    // when the child exits. Closing it here also keeps it from being inherited by children forked
    // later.
    fd_ = fds[0];
  }

  // The child's output; false when it failed.
  bool finish(std::vector<std::string>& lines) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads to end of file before waiting. The other way round, a child with more output than the
    // pipe holds would block in write while the parent waited for it to exit.
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(n));
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A child killed by a signal has not exited normally and counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  // There is no destructor to reap the process or close the pipe; finish does both and is to be
  // called once.
  pid_t pid_ = -1;
  int fd_ = -1;
};

// Reads that nothing changed since are answered from memory; every way the
// file can change must show at the next read.
TEST_F(SuiteTest, EveryWriteShowsAtTheNextRead) {
  struct Case {
    const char* name;
    // Writes 2 under "k", which holds 1 and was just read, by some route.
    std::function<void(Suite&)> write;
    int64_t expected;
  };
  const Case cases[] = {
      {"this suite", [](Suite& suite) { EXPECT_TRUE(suite.set("k", Value(2))); }, 2},
      {"another connection of this process",
       [](Suite& suite) {
         auto other = Suite::openFile(suite.path());
         ASSERT_TRUE(other);
         EXPECT_TRUE(other->set("k", Value(2)));
       },
       2},
      {"a foreign writer of raw rows",
       [](Suite& suite) {
         // The row is encoded properly, so the test turns on whether the write is noticed, not on
         // decoding.
         auto bytes = encode(Value(2));
         ASSERT_TRUE(bytes);
         putRawRow(suite.path(), "k", std::string(bytes->begin(), bytes->end()));
       },
       2},
      {"another process",
       [](Suite& suite) {
         const fs::path path = suite.path();
         Child child([&](std::ostream&) {
           // Opens a new connection because an SQLite connection must not be used across a fork;
           // the parent's suite is inherited but left alone.
           auto other = Suite::openFile(path);
           return other && other->set("k", Value(2));
         });
         std::vector<std::string> lines;
         EXPECT_TRUE(child.finish(lines));
       },
       2},
      {"an increment", [](Suite& suite) { EXPECT_EQ(suite.increment("k", 1), 2); }, 2},
      {"a transaction that read its own write and rolled back",
       [](Suite& suite) {
         // Inside the transaction the key reads as 2. If that reading were remembered, it would
         // outlive the rollback and the next read would give 2 instead of 1.
         EXPECT_FALSE(suite.transaction([](Suite::Transaction& t) {
           t.set("k", Value(2));
           EXPECT_EQ(t.object("k"), Value(2));
           return false;
         }));
       },
       1},
  };
  auto suite = Suite::open();
  ASSERT_TRUE(suite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(suite->set("k", Value(1)));
    EXPECT_EQ(suite->integerValue("k"), 1);
    // The second read, with no write in between, is the one that can come from memory, so the
    // write that follows meets a remembered value.
    EXPECT_EQ(suite->integerValue("k"), 1);
    c.write(*suite);
    EXPECT_EQ(suite->integerValue("k"), c.expected);
    EXPECT_EQ(suite->object("k"), Value(c.expected));
  }
}

TEST_F(SuiteTest, ConcurrentProcessesLoseNoIncrement) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 500;
  const std::string name = "group.counting";
  // The temporary suite is closed at the end of this statement, so no connection is open here when
  // the children are forked.
  ASSERT_TRUE(Suite::open(name));  // create the file before the race

  std::vector<std::unique_ptr<Child>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<Child>([&](std::ostream& out) {
      // Two connections per process, as the two settings stores of a
      // program have: opening the second must not disturb the first.
      auto suite = Suite::open(name);
      auto second = Suite::open(name);
      if (!suite || !second) return false;
      for (int i = 0; i < kRounds; ++i) {
        // Short-lived connections come and go meanwhile (a tool, a store
        // opened for one read).
        if (i % 25 == 0 && !Suite::open(name)) return false;
        // Odd rounds use the second connection and even rounds the first, so the two also compete
        // within one process.
        auto value = (i % 2 ? second : suite)->increment("counter", 1);
        if (!value) return false;
        out << *value << "\n";
      }
      return true;
    }));
  }
  // Writes a different key during the counting, to show that neither writer disturbs the other or
  // makes it fail.
  children.push_back(std::make_unique<Child>([&](std::ostream&) {
    auto suite = Suite::open(name);
    if (!suite) return false;
    for (int i = 1; i <= kRounds; ++i)
      if (!suite->set("other", Value("write " + std::to_string(i)))) return false;
    return true;
  }));

  std::vector<int64_t> seen;
  for (auto& child : children) {
    std::vector<std::string> lines;
    EXPECT_TRUE(child->finish(lines));
    for (const auto& line : lines) seen.push_back(std::stoll(line));
  }
  // Every increment returned the value it produced, so the sorted results must be 1 to 2000 (4
  // processes of 500 rounds). Two processes starting from the same old value would both report the
  // same number, leaving a duplicate and a gap.
  std::sort(seen.begin(), seen.end());
  std::vector<int64_t> expected(kProcesses * kRounds);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int64_t>(i) + 1;
  EXPECT_EQ(seen, expected);

  auto suite = Suite::open(name);
  EXPECT_EQ(suite->integerValue("counter"), kProcesses * kRounds);
  EXPECT_EQ(suite->stringValue("other"), "write 500");
}

TEST_F(SuiteTest, ConcurrentTransactionsKeepKeysConsistent) {
  // Each transaction moves one unit from "from" to "to" and records itself in
  // a list: without one transaction around the three, processes would
  // overwrite each other's reads.
  constexpr int kProcesses = 3;
  constexpr int kRounds = 200;
  const std::string name = "group.moving";
  ASSERT_TRUE(Suite::open(name));

  std::vector<std::unique_ptr<Child>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<Child>([&, p](std::ostream&) {
      auto suite = Suite::open(name);
      if (!suite) return false;
      for (int i = 0; i < kRounds; ++i) {
        bool ok = suite->transaction([&](Suite::Transaction& t) {
          auto from = t.object("from");
          auto to = t.object("to");
          auto log = t.object("log");
          // The first transaction finds no list and starts an empty one.
          Array entries = log ? log->asArray().value_or(Array{}) : Array{};
          // The number is unique to process and round: process 2 in round 199 logs 599, and the
          // next lower process ends at 399.
          entries.push_back(Value(p * kRounds + i));
          // The first write that fails skips the others and makes the body return false, which
          // rolls all three keys back. Absent counters count as 0, so the first transaction stores
          // -1 and 1.
          return t.set("from", Value((from ? from->asInteger().value_or(0) : 0) - 1)) &&
                 t.set("to", Value((to ? to->asInteger().value_or(0) : 0) + 1)) &&
                 t.set("log", Value(entries));
        });
        if (!ok) return false;
      }
      return true;
    }));
  }
  for (auto& child : children) {
    std::vector<std::string> lines;
    EXPECT_TRUE(child->finish(lines));
  }
  auto suite = Suite::open(name);
  // Three processes of 200 rounds each leave -600 here and 600 in "to".
  EXPECT_EQ(suite->integerValue("from"), -kProcesses * kRounds);
  EXPECT_EQ(suite->integerValue("to"), kProcesses * kRounds);
  std::vector<int64_t> logged;
  for (const Value& entry : suite->arrayValue("log").value_or(Array{}))
    logged.push_back(entry.asInteger().value_or(-1));
  // The order of entries depends on how the processes interleaved, so only the set is compared: 0
  // to 599, each once. An entry that is not an integer became -1 above and would not match.
  std::sort(logged.begin(), logged.end());
  std::vector<int64_t> expected(kProcesses * kRounds);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int64_t>(i);
  EXPECT_EQ(logged, expected);
}

}  // namespace
}  // namespace platform::defaults
