/*
 * Exercises the logger on real files below a temporary home, with a virtual clock, a fixed umask
 * and a fixed time zone. Most tests build a logger through the fixture, write lines and compare
 * the folder's names, modes and bytes with what they expect. Tests that change the locale or need
 * several writing processes fork. A child reports only through its exit status, since a failed
 * expectation inside it would not reach the parent, and it leaves with _exit so that the copied
 * fixture is not torn down twice.
 */
#include "FoundationKit/Logging/FileLogger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/NoApplicationSupport.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/PercentEncoding.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"
#include "platform/text/Regex.h"

namespace foundationkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Path = FileLogger::Path;

using platform::text::Regex;

// Anchored at the start and used with `search`, so the rest of the line is free.
const Regex kStampRegex(R"(^[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}: )");
// Has no anchors, so it must be used with `matchesWhole`. Digits are required on both sides of the
// point.
const Regex kRotatedName(R"([0-9]+\.[0-9]+_log\.txt)");
constexpr size_t kStampLength = 21;  // "yy-MM-dd HH:mm:ss.SSS"
constexpr int64_t kDefaultLimit = 524'288;

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed
// comparison.
std::string read(const Path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final line feed adds no empty line: "a\nb" and "a\nb\n" both give two lines. Whoever cares
// about the last line feed must check it separately.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The temporary stream closes at the end of the statement, so the full size is on disk on return.
// A size of 0 still creates the file.
void writeFile(const Path& path, size_t size) { std::ofstream(path) << std::string(size, 'x'); }

std::string modeOf(const Path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  std::ostringstream text;
  // The mask drops the file type bits and keeps the permission bits, so a private file reads
  // "600".
  text << std::oct << (info.st_mode & 07777);
  return text.str();
}

std::vector<std::string> namesIn(const Path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting makes the result comparable with a sorted list.
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the process's time zone for a scope.
class ScopedTimeZone {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv. The tzset
  // call is needed because localtime_r is not required to look at TZ again by itself.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // An unset TZ is restored as unset, since an empty value can select a different zone than no
  // value.
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Makes a named locale the process default (C and C++). The machine may lack
// compiled locales, so they are compiled into a private folder from the
// system's locale sources when needed. glibc keeps a little memory for good
// once LOCPATH is used, so only a child process that ends with _exit calls
// this.
bool makeDefaultLocale(const std::string& name, const Path& scratch) {
  const std::string full = name + ".UTF-8";
  auto tryGlobal = [&] {
    try {
      // The constructor throws std::runtime_error for a locale the machine does not have, which is
      // the signal to compile it.
      std::locale::global(std::locale(full));
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  };
  if (tryGlobal()) return true;
  // LOCPATH must name the parent of the "<name>.UTF-8" folder, so the locale is compiled one level
  // below this path.
  const Path compiled = scratch / "locales";
  fs::create_directories(compiled);
  const std::string command =
      "localedef -i " + name + " -f UTF-8 '" + (compiled / full).string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  ::setenv("LOCPATH", compiled.c_str(), 1);
  // The second attempt can succeed only now that LOCPATH leads to the compiled locale.
  return tryGlobal();
}

class FileLoggerTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // umask returns the previous mask, which the destructor puts back. With 022, files created
  // without care would be readable by others, so the mode checks do not pass merely because the
  // shell had a strict mask.
  FileLoggerTest() : oldMask_(::umask(022)) { setWallTime(sys_days{2024y / 6 / 1} + 12h); }
  ~FileLoggerTest() override { ::umask(oldMask_); }

  void setWallTime(sys_time<milliseconds> time) {
    // The clock is given the wall time at virtual time zero, so the virtual time already passed is
    // subtracted. After 5 virtual seconds the start is set to `time` minus 5 s, and the clock then
    // reads `time`.
    executor().clock().setWallStart(time - duration_cast<milliseconds>(duration<double>(now())));
  }

  Path logs() const {
    return home.path() / "apps" / "org.stilora.tests" / "Library" / "Application Support" / "Logs";
  }
  Path logFile() const { return logs() / "log.txt"; }

  // Returns null after recording the failure, because ASSERT macros cannot be used in a function
  // that returns a value. Callers must check the pointer before using it.
  std::shared_ptr<FileLogger> makeLogger(int64_t limit = kDefaultLimit, int64_t keep = 3) {
    auto made = FileLogger::make("log.txt", limit, keep);
    if (made.isFailure()) {
      ADD_FAILURE() << made.failureError().message();
      return nullptr;
    }
    return made.successValue();
  }

  platform::files::testing::TemporaryHome home;
  // Gives stamps that do not depend on the machine; a test that needs another zone nests its own
  // scope inside this one.
  ScopedTimeZone zone{"UTC0"};

 private:
  mode_t oldMask_;
};

TEST_F(FileLoggerTest, LineFormat) {
  struct Case {
    std::string name;
    std::string message;
    std::optional<std::string> tag;
    std::string expected;
  };
  // An absent tag and an empty one differ: only the absent one leaves out the brackets. Line feeds
  // in a message are kept as they are, so the case ending in one produces a blank line after it.
  const std::vector<Case> cases = {
      {"no tag", "hello", std::nullopt, "hello"},
      {"empty tag", "hello", "", "[] hello"},
      {"tag", "loaded", "MODEL", "[MODEL] loaded"},
      {"line feeds", "one\ntwo\n", std::nullopt, "one\ntwo\n"},
      {"non-ASCII", "Gr\xc3\xbc\xc3\x9f\x65 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82", "\xc3\xa9",
       "[\xc3\xa9] Gr\xc3\xbc\xc3\x9f\x65 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82"},
  };
  auto logger = makeLogger();
  ASSERT_TRUE(logger);
  EXPECT_EQ(logger->fileUrl(), logFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The logger outlives its file: the next `log` has to create it again, which leaves exactly
    // one entry per case.
    fs::remove(logFile());
    logger->log(c.message, c.tag, Log::Level::info);
    const std::string text = read(logFile());
    EXPECT_TRUE(kStampRegex.search(text)) << text;
    // Must stop the test here, because substr throws when the offset lies past the end.
    ASSERT_GT(text.size(), kStampLength);
    EXPECT_EQ(text.substr(kStampLength), ": " + c.expected + "\n");
  }
  // An existing file is appended to.
  logger->log("second", std::nullopt, Log::Level::error);
  // The last case left a single line in the file, so the one just added is the second.
  const std::vector<std::string> lines = linesOf(read(logFile()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ends_with(": second"));
}

TEST_F(FileLoggerTest, StampIsGregorianAsciiInTheLocalZone) {
  struct Case {
    std::string name;
    sys_time<milliseconds> time;
    const char* zone;
    std::string expected;
  };
  // POSIX zone strings count hours west of UTC, so the sign looks reversed. "XYZ-9" is nine hours
  // ahead and turns 20:00 on 31 December into 05:00 on 1 January; "ABC5" is five hours behind and
  // turns 02:00 into 21:00 of the day before. Both cross a year, so a date taken from UTC would
  // fail.
  const std::vector<Case> cases = {
      // The week-based year of 30 Dec 2024 is 2025; the stamp must not say so.
      {"week-based year ahead", sys_days{2024y / 12 / 30} + 10h, "UTC0", "24-12-30 10:00:00.000"},
      {"week-based year behind", sys_days{2021y / 1 / 1}, "UTC0", "21-01-01 00:00:00.000"},
      {"milliseconds are cut, not rounded", sys_days{2020y / 12 / 31} + 86'399'999ms, "UTC0",
       "20-12-31 23:59:59.999"},
      {"local zone east of UTC", sys_days{2024y / 12 / 31} + 20h + 123ms, "XYZ-9",
       "25-01-01 05:00:00.123"},
      {"local zone west of UTC", sys_days{2021y / 1 / 1} + 2h, "ABC5", "20-12-31 21:00:00.000"},
  };
  // Created before the forks, so the folder exists and each child inherits a ready logger.
  auto logger = makeLogger();
  ASSERT_TRUE(logger);
  // Thai uses the Buddhist calendar, Egyptian Arabic its own digits.
  for (const std::string locale : {"C", "th_TH", "ar_EG"}) {
    SCOPED_TRACE(locale);
    fs::remove(logFile());
    // The default locale, LOCPATH and the moved clock stay in the child, so each round starts from
    // an unchanged parent.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (locale != "C" && !makeDefaultLocale(locale, home.path())) ::_exit(3);
      for (const Case& c : cases) {
        ScopedTimeZone caseZone(c.zone);
        setWallTime(c.time);
        logger->log(c.name, std::nullopt, Log::Level::info);
      }
      ::_exit(0);
    }
    int status = 0;
    // The file is complete only once the child has ended, so this wait must come before the read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child could not make " << locale << " its default locale";
    const std::vector<std::string> lines = linesOf(read(logFile()));
    // Guards the indexing below. Each case name is free of line feeds, so one case is one line.
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(lines[i], cases[i].expected + ": " + cases[i].name);
  }
}

TEST_F(FileLoggerTest, RotationAtCreationHappensOnlyPastTheLimit) {
  struct Case {
    size_t size;
    bool rotated;
  };
  fs::create_directories(logs());
  // 1'717'243'200'250 ms is 1717243200.25 s, and the rotated name carries no trailing zero.
  setWallTime(sys_time<milliseconds>(1'717'243'200'250ms));
  // The limit itself is allowed: 100 bytes stay in place with a limit of 100, and 101 are rotated.
  for (const Case& c : std::vector<Case>{{100, false}, {101, true}, {0, false}}) {
    SCOPED_TRACE(c.size);
    fs::remove_all(logs());
    fs::create_directories(logs());
    writeFile(logFile(), c.size);
    // The logger is dropped at once without writing, so what is in the folder afterwards is the
    // work of `make` alone.
    ASSERT_TRUE(makeLogger(100, 3));
    if (c.rotated) {
      const std::vector<std::string> names = namesIn(logs());
      // Only the renamed file is there: rotation does not create an empty log.txt in its place.
      ASSERT_EQ(names.size(), 1u);
      EXPECT_TRUE(kRotatedName.matchesWhole(names[0])) << names[0];
      EXPECT_EQ(names[0], "1717243200.25_log.txt");
      EXPECT_EQ(fs::file_size(logs() / names[0]), c.size);
    } else {
      EXPECT_EQ(namesIn(logs()), std::vector<std::string>{"log.txt"});
      EXPECT_EQ(fs::file_size(logFile()), c.size);
    }
  }
  // A stamp that falls on a whole second still has a point.
  fs::remove_all(logs());
  fs::create_directories(logs());
  writeFile(logFile(), 101);
  setWallTime(sys_time<milliseconds>(1'717'243'201'000ms));
  ASSERT_TRUE(makeLogger(100, 3));
  EXPECT_EQ(namesIn(logs()), std::vector<std::string>{"1717243201.0_log.txt"});
}

TEST_F(FileLoggerTest, PruneDeletesOnlyTheOldestRotatedFiles) {
  // Stamps of different lengths: a text sort would take 1000000000.25 for
  // the oldest, while 999999999.5 is.
  const std::vector<std::string> olderRotated = {"999999999.5_log.txt", "1000000000.25_log.txt",
                                                 "1500000000.0_log.txt"};
  // Each name misses the rotated form in one way, such as no stamp, no point, no digit before the
  // point, an extra suffix, another file or an exponent. Pruning must leave them all alone.
  const std::vector<std::string> unrelated = {"catalog.txt",   "changelog.txt", "x_log.txt",
                                              "12_log.txt",    ".5_log.txt",    "1.5_log.txt.bak",
                                              "1.5_other.txt", "1.5e3_log.txt"};
  const std::string newest = "1717243200.25_log.txt";
  struct Case {
    int64_t keep;
    std::vector<std::string> rotatedLeft;
  };
  // The file rotated by this very call counts towards `keep`. There are four rotated files in all,
  // so 3 drops 999999999.5, 1 leaves just the new one, 0 deletes even that, and 5 deletes nothing.
  const std::vector<Case> cases = {
      {3, {"1000000000.25_log.txt", "1500000000.0_log.txt", newest}},
      {0, {}},
      {1, {newest}},
      {5, {"999999999.5_log.txt", "1000000000.25_log.txt", "1500000000.0_log.txt", newest}},
  };
  setWallTime(sys_time<milliseconds>(1'717'243'200'250ms));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    fs::remove_all(logs());
    fs::create_directories(logs());
    // Each file holds its own name, so the check at the end of the loop also notices an unrelated
    // file that was overwritten or swapped.
    for (const std::string& name : olderRotated) std::ofstream(logs() / name) << name;
    for (const std::string& name : unrelated) std::ofstream(logs() / name) << name;
    // 200 bytes exceed the limit of 100, so `make` rotates and then prunes.
    writeFile(logFile(), 200);
    ASSERT_TRUE(makeLogger(100, c.keep));

    std::vector<std::string> expected = unrelated;
    expected.insert(expected.end(), c.rotatedLeft.begin(), c.rotatedLeft.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(logs()), expected);
    for (const std::string& name : unrelated) EXPECT_EQ(read(logs() / name), name);
  }
}

TEST_F(FileLoggerTest, RotationOnWriteKeepsFilesSmallAndTheNewestLinesInOrder) {
  // The clock stands still, so every rotation wants the same name.
  constexpr int64_t kLimit = 1000;
  constexpr int64_t kKeep = 3;
  constexpr int kLines = 200;
  auto logger = makeLogger(kLimit, kKeep);
  ASSERT_TRUE(logger);
  size_t longestLine = 0;
  for (int i = 0; i < kLines; ++i) {
    // The varying number of dots makes line lengths differ, so rotations do not fall at a regular
    // line count.
    const std::string message = "line " + std::to_string(i) + " " + std::string(i % 37, '.');
    // Adds the stamp, the two characters ": ", the message and the line feed.
    longestLine = std::max(longestLine, kStampLength + 2 + message.size() + 1);
    logger->log(message, std::nullopt, Log::Level::info);
  }

  std::vector<std::pair<double, Path>> rotated;
  for (const auto& entry : fs::directory_iterator(logs())) {
    // A file may pass the limit by no more than the line that crossed it.
    EXPECT_LE(entry.file_size(), static_cast<uintmax_t>(kLimit) + longestLine) << entry.path();
    const std::string name = entry.path().filename().string();
    if (name == "log.txt") continue;
    ASSERT_TRUE(kRotatedName.matchesWhole(name)) << name;
    // std::stod stops at the underscore, so "1717243200.25_log.txt" yields 1717243200.25. Files
    // that wanted the same stamp must still differ in number, in the order they were rotated, or
    // the line check below fails.
    rotated.emplace_back(std::stod(name), entry.path());
  }
  EXPECT_LE(rotated.size(), static_cast<size_t>(kKeep));
  EXPECT_GE(rotated.size(), 1u);
  std::sort(rotated.begin(), rotated.end());

  // Oldest kept file first, the live file last: the newest lines, without gaps.
  std::vector<std::string> lines;
  for (const auto& [stamp, path] : rotated)
    for (const std::string& line : linesOf(read(path))) lines.push_back(line);
  // The live file may be absent if the last write ended in a rotation.
  if (fs::exists(logFile()))
    for (const std::string& line : linesOf(read(logFile()))) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  const int first = kLines - static_cast<int>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string expected = ": line " + std::to_string(first + static_cast<int>(i)) + " ";
    EXPECT_EQ(lines[i].substr(kStampLength, expected.size()), expected) << lines[i];
  }
}

// Every line is whole: a stamp, then "<writer> <index>", each pair once.
void expectWholeLines(const std::string& text, int writers, int perWriter) {
  const std::vector<std::string> lines = linesOf(text);
  EXPECT_EQ(lines.size(), static_cast<size_t>(writers * perWriter));
  // `linesOf` would accept an unfinished last line, so the final line feed is checked here.
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  static const Regex whole(
      R"([0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}: w([0-9]+) ([0-9]+) x{40})");
  std::set<std::pair<int, int>> seen;
  for (const std::string& line : lines) {
    std::optional<platform::text::RegexMatch> match = whole.firstMatch(line);
    // `firstMatch` may match just a part, so its length is compared too; two lines run together
    // would otherwise pass.
    if (!match || match->range.size() != line.size()) {
      ADD_FAILURE() << "torn line: " << line;
      return;
    }
    const int writer = std::stoi(std::string(match->groups[0]->of(line)));
    const int index = std::stoi(std::string(match->groups[1]->of(line)));
    // The insertion fails for a pair seen before. Unique pairs together with the expected line
    // count show that none was lost or doubled.
    EXPECT_TRUE(seen.emplace(writer, index).second) << line;
  }
  EXPECT_EQ(seen.size(), lines.size());
}

// The 40 trailing characters must agree with the pattern in `expectWholeLines`; they make a cut
// line recognisable.
void writeLines(FileLogger& logger, int writer, int count) {
  for (int i = 0; i < count; ++i)
    logger.log("w" + std::to_string(writer) + " " + std::to_string(i) + " " + std::string(40, 'x'),
               std::nullopt, Log::Level::info);
}

TEST_F(FileLoggerTest, ConcurrentThreadsWriteWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kEach = 10'000;
  // With the largest possible limit no rotation takes place, so all 80,000 lines end up in the one
  // file that is read.
  auto logger = makeLogger(std::numeric_limits<int64_t>::max());
  ASSERT_TRUE(logger);
  std::vector<std::thread> threads;
  // `t` is captured by value because the loop changes it while threads run; the logger may be
  // captured by reference as it lives until after the joins.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { writeLines(*logger, t, kEach); });
  for (std::thread& thread : threads) thread.join();
  expectWholeLines(read(logFile()), kThreads, kEach);
}

TEST_F(FileLoggerTest, ConcurrentProcessesWriteWholeLines) {
  constexpr int kProcesses = 3;
  constexpr int kEach = 3'000;
  // Creates the folder before the forks, so the children find it in place.
  ASSERT_TRUE(makeLogger());
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each process has its own logger, as two programs of the app group do.
      auto made = FileLogger::make("log.txt", std::numeric_limits<int64_t>::max(), 3);
      // A distinct exit status for a failed `make`; the parent accepts only 0.
      if (made.isFailure()) ::_exit(2);
      writeLines(*made.successValue(), p, kEach);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // Waiting begins after all children have been started, so that they write at the same time.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The logger's mutex does not reach across processes, so whole lines here depend on the append
  // itself.
  expectWholeLines(read(logFile()), kProcesses, kEach);
}

TEST_F(FileLoggerTest, TwoProcessesRotatingAtEveryLineLoseNothingAndReportNothing) {
  // A limit of nothing rotates after every line, so the two race for each
  // rotation; nothing is pruned.
  constexpr int kProcesses = 2;
  constexpr int kEach = 1'000;
  // At most 2,000 rotations can happen, far below the million files to keep.
  ASSERT_TRUE(makeLogger(0, 1'000'000));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Captures within the child, so a lost race that is reported as an error turns into exit
      // status 3. The entries are printed to stderr because the parent cannot see them.
      platform::systemlog::testing::CapturedSystemLog systemLog;
      auto made = FileLogger::make("log.txt", 0, 1'000'000);
      if (made.isFailure()) ::_exit(2);
      writeLines(*made.successValue(), p, kEach);
      for (const auto& entry : systemLog.entries())
        std::fprintf(stderr, "%s\n", entry.message.c_str());
      ::_exit(systemLog.entries().empty() ? 0 : 3);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a writer failed or reported to the system log";
  }
  std::string all;
  // Joining the files in name order is enough, since `expectWholeLines` checks that each pair is
  // present once and not the order.
  for (const std::string& name : namesIn(logs())) all += read(logs() / name);
  expectWholeLines(all, kProcesses, kEach);
}

TEST_F(FileLoggerTest, FilesAndFolderArePrivate) {
  auto logger = makeLogger(100, 3);
  ASSERT_TRUE(logger);
  // A line takes 21 + 2 + 40 + 1 = 64 bytes, so two lines pass the limit of 100. Five are enough
  // to leave at least one rotated file beside the live one.
  for (int i = 0; i < 5; ++i) logger->log(std::string(40, 'y'), std::nullopt, Log::Level::info);
  EXPECT_EQ(modeOf(logs()), "700");
  EXPECT_EQ(modeOf(logFile()), "600");
  const std::vector<Path> files = FileLogger::files();
  EXPECT_GE(files.size(), 2u);
  for (const Path& file : files) EXPECT_EQ(modeOf(file), "600") << file;
  // Made with the default mode and a leading dot: it must not appear in the list, whose length
  // therefore stays the same.
  std::ofstream(logs() / ".hidden") << "x";
  EXPECT_EQ(FileLogger::files().size(), files.size());
}

TEST_F(FileLoggerTest, LinesAreRedacted) {
  auto logger = makeLogger();
  ASSERT_TRUE(logger);
  // Only the value of `key` is masked; its name and the other parameter stay readable.
  logger->log("GET https://h/x?key=abc&q=1", "HTTP", Log::Level::info);
  const std::string text = read(logFile());
  EXPECT_EQ(text.substr(kStampLength), ": [HTTP] GET https://h/x?key=REDACTED&q=1\n");
}

TEST_F(FileLoggerTest, NoConfiguredSecretReachesTheFileInAnyShape) {
  // A value for every secret entry, each with characters that URLs and JSON
  // write escaped.
  nlohmann::json entries = nlohmann::json::object();
  std::vector<std::string> secrets;
  for (std::string_view path : Configuration::secretPaths()) {
    // The running number makes every value different, so a match can be traced to one entry. The
    // part after the last point of the path ends the value.
    const std::string value = "S3cr+" + std::to_string(secrets.size()) + "/v=\"q\\ &" +
                              std::string(path.substr(path.rfind('.') + 1));
    // Turns the first point into a slash to get a JSON pointer: "a.b" becomes "/a/b". Each path
    // must contain a point, as `replace` throws when `find` returns npos.
    entries[nlohmann::json::json_pointer("/" + std::string(path).replace(path.find('.'), 1, "/"))] =
        value;
    secrets.push_back(value);
  }
  // The first line after the override is read makes it current: the
  // configuration is loaded because a line is about to be masked.
  testing::ScopedConfiguration configuration(home.path() / "config", entries);
  auto logger = makeLogger();
  ASSERT_TRUE(logger);
  using platform::net::CharacterSet;
  using platform::net::percentEncode;
  // Each secret is logged bare, inside a URL as path and as query value, and inside a JSON body,
  // which makes the three lines per secret counted below.
  for (const std::string& secret : secrets) {
    logger->log(secret, std::nullopt, Log::Level::info);
    logger->log("GET https://api.test/v1/" + percentEncode(secret, CharacterSet::pathAllowed()) +
                    "?q=" + percentEncode(secret, CharacterSet::queryItemAllowed()) + "&n=1",
                "HTTP", Log::Level::info);
    logger->log("body " + nlohmann::json{{"payload", secret}, {"list", {secret}}}.dump(), "HTTP",
                Log::Level::info);
  }
  const std::string text = read(logFile());
  // The values hold no line feed, and JSON written by `dump` without indentation stays on one
  // line, so the count is exact.
  EXPECT_EQ(linesOf(text).size(), 3 * secrets.size());
  EXPECT_NE(text.find("GET https://api.test/v1/REDACTED?q=REDACTED&n=1"), std::string::npos)
      << text;
  // nlohmann::json sorts object keys, so "list" comes before "payload" although it was added
  // second.
  EXPECT_NE(text.find(R"(body {"list":["REDACTED"],"payload":"REDACTED"})"), std::string::npos)
      << text;
  for (const std::string& secret : secrets) {
    const std::string json = nlohmann::json(secret).dump();
    // The quotes around the dumped string are cut off, leaving the escaped text as it would stand
    // within a larger JSON document.
    for (const std::string& shape : {secret, json.substr(1, json.size() - 2),
                                     percentEncode(secret, CharacterSet::unreserved()),
                                     percentEncode(secret, CharacterSet::pathAllowed()),
                                     percentEncode(secret, CharacterSet::queryItemAllowed())})
      EXPECT_EQ(text.find(shape), std::string::npos) << shape << " in\n" << text;
  }
}

TEST_F(FileLoggerTest, WithoutApplicationSupportTheFileIsInTheTemporaryFolder) {
  // Must be in place before `filesUrl` is asked, and stays so until the end of the test.
  platform::files::testing::NoApplicationSupport off;
  const Path temporary = home.path() / "apps" / "org.stilora.tests" / "tmp";
  // The fallback is the temporary folder itself, without a "Logs" folder inside.
  EXPECT_EQ(FileLogger::filesUrl(), temporary);
  auto logger = makeLogger();
  ASSERT_TRUE(logger);
  logger->log("here", std::nullopt, Log::Level::info);
  EXPECT_TRUE(fs::is_regular_file(temporary / "log.txt"));
  EXPECT_FALSE(fs::exists(logs()));
}

TEST_F(FileLoggerTest, CreationFailuresCarryTheirError) {
  // Two levels are missing, and `make` creates just the last one, so mkdir fails with ENOENT and
  // the message names the folder.
  const Path orphan = home.path() / "missing" / "Logs";
  auto made = FileLogger::make(orphan, "log.txt", kDefaultLimit, 3);
  ASSERT_TRUE(made.isFailure());
  EXPECT_EQ(made.failureError().code(), ENOENT);
  EXPECT_NE(made.failureError().message().find(orphan.string()), std::string::npos)
      << made.failureError().message();

  // Names that leave the folder, name a subfolder, are empty or are hidden are all refused.
  for (const char* name : {"../log.txt", "a/b", "", ".log"})
    EXPECT_TRUE(FileLogger::make(name, kDefaultLimit, 3).isFailure()) << name;
}

TEST_F(FileLoggerTest, AFolderInPlaceOfTheFileIsReportedOnce) {
  // Creates a folder named log.txt. `make` still succeeds, and the problem appears at the first
  // write.
  fs::create_directories(logFile());
  auto logger = makeLogger();
  ASSERT_TRUE(logger);
  // Capturing starts after `make`, so the single entry expected below comes from `log`.
  platform::systemlog::testing::CapturedSystemLog systemLog;
  logger->log("lost", std::nullopt, Log::Level::info);
  const auto entries = systemLog.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].priority, LOG_ERR);
  EXPECT_TRUE(entries[0].message.starts_with("Can not write log file: ")) << entries[0].message;
  // The failed write must leave the folder where it was, neither renamed nor replaced.
  EXPECT_TRUE(fs::is_directory(logFile()));
}

}  // namespace
}  // namespace foundationkit
