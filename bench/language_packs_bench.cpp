// The installed-pack questions against the bare system calls they make:
// 40 catalogue packs installed, each as a transformer folder of six files.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "bench/BenchHome.h"

namespace {

using translationkit::LanguagePack;

// Every catalogue pack installed once for the run; the bare loops visit the
// same folders.
const std::vector<std::string>& packFolders() {
  // The lambda runs once, on the first call, and later calls return the same vector. Each
  // benchmark that needs the folders calls this function before its timing loop, so creating
  // directories and files is never part of a measured iteration.
  static const std::vector<std::string> folders = [] {
    bench::home();
    std::vector<std::string> made;
    const auto root = *LanguagePack::languagePacksDirectoryURL();
    for (const LanguagePack& pack : LanguagePack::all()) {
      const auto folder = root / pack.packName;
      std::filesystem::create_directories(folder);
      // Each file's content is its own name. Existing directories are accepted and existing files
      // are truncated, so running over folders left from before ends in the same state.
      for (const char* file :
           {"a_b.pb", "b_a.pb", "a_b_a.vocab", "a_b_b.vocab", "b_a_b.vocab", "b_a_a.vocab"})
        std::ofstream(folder / file) << file;
      made.push_back(folder.string());
    }
    return made;
  }();
  return folders;
}

void BM_InstalledLanguagePacks(benchmark::State& state) {
  // Called for its effect alone: the packs must be on disk before the timed question is asked.
  packFolders();
  for (auto _ : state) benchmark::DoNotOptimize(LanguagePack::installedLanguagePacks());
}

void BM_Bare40Stats(benchmark::State& state) {
  const auto& folders = packFolders();
  for (auto _ : state) {
    int present = 0;
    for (const std::string& folder : folders) {
      struct stat status {};
      // stat returns 0 on success, so the comparison adds 1 for a folder that exists and 0
      // otherwise; with all 40 in place the sum is 40.
      present += ::stat(folder.c_str(), &status) == 0;
    }
    benchmark::DoNotOptimize(present);
  }
}

void BM_UpgradeablePacks(benchmark::State& state) {
  packFolders();
  for (auto _ : state) benchmark::DoNotOptimize(LanguagePack::upgradeablePacks());
}

void BM_Bare40Listings(benchmark::State& state) {
  const auto& folders = packFolders();
  for (auto _ : state) {
    // Names that begin with a dot are not counted, which drops the "." and ".." entries. A folder
    // holding just its six files adds 6, so 40 folders give 240.
    int entries = 0;
    for (const std::string& folder : folders) {
      DIR* directory = ::opendir(folder.c_str());
      while (const dirent* entry = ::readdir(directory)) entries += entry->d_name[0] != '.';
      ::closedir(directory);
    }
    benchmark::DoNotOptimize(entries);
  }
}

void BM_CachedTranslatorConfiguration(benchmark::State& state) {
  packFolders();
  const auto& table = translationkit::Dialect::dialects();
  const translationkit::DialectPair pair{table.at(translationkit::DialectKey::de),
                                         table.at(translationkit::DialectKey::fr_fr)};
  // This untimed call takes the cost of the first request for the pair, so the loop measures
  // repeated requests alone.
  LanguagePack::translatorConfiguration(pair);
  for (auto _ : state) benchmark::DoNotOptimize(LanguagePack::translatorConfiguration(pair));
}

}  // namespace

BENCHMARK(BM_InstalledLanguagePacks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare40Stats)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpgradeablePacks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bare40Listings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedTranslatorConfiguration);

BENCHMARK_MAIN();
