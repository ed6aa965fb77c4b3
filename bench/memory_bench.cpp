// The resident memory of one keyboard language, as a fresh keyboard process
// pays it: for each of en, de and es a new child process loads the whole
// local pipeline step by step (both on-device models, the word lists, the
// common corrections, the spell checker with its completion list and guess
// index) and then runs the suggestions of 200 keystrokes of held-out text.
// The child reports the peak resident set (VmHWM, the process included)
// after each step, and the resident set then split into anonymous memory
// (the heap: what the process made) and file-backed pages (the binary, its
// libraries and the mapped resources, which processes share).
//
// Target: at most 30 MB peak for each language.
//
// Needs the generated resources of the build tree (models, word lists, guess
// index). With --maps, each child also lists the mappings that hold the most
// of its resident memory at the end. The language's files are read from
// storage, not from the page cache (see dropFromPageCache; --warm keeps
// the cache).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "StiloraKeyboard/TextEngine/SuggestionResources.h"
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"
#include "StiloraKeyboard/TextEngine/WordList.h"
#include "bench/BenchHome.h"
#include "bench/ModelsBenchContext.h"
#include "platform/files/Bundle.h"
#include "platform/spellcheck/SpellChecker.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

extern char** environ;

namespace {

constexpr double kTargetMiB = 30.0;
constexpr size_t kKeystrokes = 200;

// A field of /proc/self/status in kB.
double statusMiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return -1;
}

void report(const std::string& step) {
  std::printf("%s %.1f %.1f %.1f %.1f\n", step.c_str(), statusMiB("VmHWM"), statusMiB("VmRSS"),
              statusMiB("RssAnon"), statusMiB("RssFile") + statusMiB("RssShmem"));
  std::fflush(stdout);
}

// Typing the held-out text one character at a time; at each keystroke the
// suggestions the keyboard asks for: model correction and prediction, the
// common correction, the checker's completion and guess of the current word.
void typeKeystrokes(const std::string& language, stilora::OnDeviceModels& models,
                    bench::ModelsContext& context) {
  const auto& checker = stilora::sharedTextChecker();
  auto& resources = stilora::SuggestionResources::shared();
  const auto checkerLanguage = platform::spellcheck::dictionaryName(language).value_or(language);
  size_t keystrokes = 0;
  for (const auto& line : bench::heldOutLines(language, 100)) {
    std::string typed;
    for (const auto& character : platform::text::characters(line)) {
      if (keystrokes++ == kKeystrokes) return;
      typed += character;
      context.before = typed;
      const auto space = typed.rfind(' ');
      const std::string word = space == std::string::npos ? typed : typed.substr(space + 1);
      const auto range = bench::before(word);
      auto corrections = models.modelCorrections(
          typed, word, range, stilora::TextReplacementAnchor::relativeToCursor, false);
      auto predictions = models.modelPredictions(typed, word, range, {0, 0}, false);
      auto common = resources.commonCorrection(context, word, range);
      if (!word.empty()) {
        const platform::spellcheck::Utf16Range all{0, platform::text::utf16Length(word)};
        auto completions = checker.completionsForPartialWordRange(all, word, checkerLanguage);
        auto guesses = checker.guessesForWordRange(all, word, checkerLanguage);
        (void)completions;
        (void)guesses;
      }
      (void)corrections;
      (void)predictions;
      (void)common;
    }
  }
}

// With --maps, the mappings that hold the most resident memory at the end,
// on standard error: where the file-backed part lies.
void printLargestMappings() {
  std::ifstream in("/proc/self/smaps");
  std::vector<std::pair<double, std::string>> mappings;
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      const auto path = line.find('/');
      name = path == std::string::npos ? "[anonymous]" : line.substr(path);
    } else if (line.starts_with("Rss:")) {
      mappings.emplace_back(std::stod(line.substr(4)) / 1024.0, name);
    }
  }
  std::map<std::string, double> byName;
  for (const auto& [mib, mapped] : mappings) byName[mapped] += mib;
  std::vector<std::pair<double, std::string>> sorted;
  for (const auto& [mapped, mib] : byName) sorted.emplace_back(mib, mapped);
  std::sort(sorted.rbegin(), sorted.rend());
  for (size_t i = 0; i < sorted.size() && i < 12; ++i)
    std::fprintf(stderr, "  %6.1f MiB  %s\n", sorted[i].first, sorted[i].second.c_str());
}

int child(const std::string& language, bool maps) {
  bench::home();
  report("process");
  bench::ModelsContext context(language);
  stilora::OnDeviceModels models(context);
  models.loadCorrectionModel();
  models.loadPredictionModel();
  if (!models.correctionModel().interpreter || !models.predictionModel().interpreter) {
    std::fprintf(stderr, "no generated models for %s\n", language.c_str());
    return 1;
  }
  report("models");
  const auto lists = stilora::getWordLists(language);
  report("word_lists");
  stilora::SuggestionResources::shared().loadCorrections(language);
  report("common_corrections");
  (void)stilora::isRealWord("house", language);
  report("spell_checker");
  const auto checkerLanguage = platform::spellcheck::dictionaryName(language).value_or(language);
  const auto& checker = stilora::sharedTextChecker();
  (void)checker.completionsForPartialWordRange({0, 2}, "ho", checkerLanguage);
  report("completion_list");
  (void)checker.guessesForWordRange({0, 5}, "hosue", checkerLanguage);
  report("guess_index");
  typeKeystrokes(language, models, context);
  report("keystrokes");
  if (maps) printLargestMappings();
  return 0;
}

struct Step {
  std::string name;
  double peak = 0, resident = 0, anonymous = 0, file = 0;
};

// Takes the language's resource files out of the page cache (only pages no
// process maps; nothing is written), so that the child reads them as a
// keyboard does that starts long after they were installed. Files just
// written by the build sit in the cache in large blocks, and a mapping
// faults a whole block in for one byte of it: with them, every mapped file
// counts as resident whole (--warm measures that case).
void dropFromPageCache(const std::string& language) {
  std::error_code error;
  const auto bundle = platform::files::Bundle::main();
  for (const auto& root : bundle.resourceRoots()) {
    for (std::filesystem::recursive_directory_iterator it(root / language, error), end;
         !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
}

// Runs a fresh child for `language` and reads its steps.
std::vector<Step> measure(const std::string& language, bool maps) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string self = "/proc/self/exe", flag = maps ? "--child-maps" : "--child";
  std::string lang = language;
  char* argv[] = {self.data(), flag.data(), lang.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::vector<Step> steps;
  if (spawned == 0) {
    FILE* in = ::fdopen(pipeEnds[0], "r");
    char name[64];
    Step step;
    while (std::fscanf(in, "%63s %lf %lf %lf %lf", name, &step.peak, &step.resident,
                       &step.anonymous, &step.file) == 5) {
      step.name = name;
      steps.push_back(step);
    }
    std::fclose(in);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) steps.clear();
  } else {
    ::close(pipeEnds[0]);
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], false);
  if (argc == 3 && std::strcmp(argv[1], "--child-maps") == 0) return child(argv[2], true);
  bool maps = false, warm = false;
  for (int i = 1; i < argc; ++i) {
    maps = maps || std::strcmp(argv[i], "--maps") == 0;
    warm = warm || std::strcmp(argv[i], "--warm") == 0;
  }
  bool allWithin = true;
  for (const std::string language : {"en", "de", "es"}) {
    if (!warm) dropFromPageCache(language);
    const auto steps = measure(language, maps);
    if (steps.empty()) {
      std::printf("%s: the child failed\n", language.c_str());
      allWithin = false;
      continue;
    }
    std::printf("%s (MiB)          peak   resident  anonymous  file  peak added\n",
                language.c_str());
    double previous = 0;
    for (const auto& step : steps) {
      std::printf("  %-20s %6.1f %9.1f %10.1f %5.1f %+10.1f\n", step.name.c_str(), step.peak,
                  step.resident, step.anonymous, step.file, step.peak - previous);
      previous = step.peak;
    }
    const bool within = steps.back().peak <= kTargetMiB;
    allWithin = allWithin && within;
    std::printf("  peak %.1f MiB, target %.0f MiB: %s\n\n", steps.back().peak, kTargetMiB,
                within ? "met" : "missed");
  }
  return allWithin ? 0 : 1;
}
