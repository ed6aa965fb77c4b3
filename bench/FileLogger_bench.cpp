// Lines per second of the file logger, which opens, appends and closes the
// file for every line, with the keyboard's limit and rotation. The spdlog
// basic file sink (one buffered stream kept open) runs beside it for scale.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FoundationKit/Logging/FileLogger.h"

namespace {

namespace fs = std::filesystem;

const std::string kMessage =
    "suggestions ready: 3 candidates for \"recieve\" in 0.8 ms (model, user dictionary)";

const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "stilora-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in the string's own buffer, so pattern
    // holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratch(), ignored);
    });
    return fs::path(pattern);
  }();
  return folder;
}

// Shared by all benchmark threads; the static is initialised once even when eight of them arrive
// together.
foundationkit::FileLogger& fileLogger() {
  static const std::shared_ptr<foundationkit::FileLogger> logger = [] {
    fs::create_directories(scratch() / "Logs");
    auto made = foundationkit::FileLogger::make(scratch() / "Logs", "log.txt", 524'288, 3);
    if (made.isFailure()) std::abort();
    return made.successValue();
  }();
  return *logger;
}

spdlog::logger& spdlogLogger() {
  // The _mt variant locks its sink, which the eight threads need. Its name goes into spdlog's
  // global registry, where a second logger of the same name throws, so it is made once. The last
  // argument empties the file on opening.
  static const std::shared_ptr<spdlog::logger> logger =
      spdlog::basic_logger_mt("bench", (scratch() / "spdlog.txt").string(), true);
  return *logger;
}

void BM_FileLogger(benchmark::State& state) {
  foundationkit::FileLogger& logger = fileLogger();
  const std::optional<std::string> tag = "PREDICTION";
  for (auto _ : state) logger.log(kMessage, tag, foundationkit::Log::Level::info);
  // Each thread reports its own iterations and the library sums them, so the rate is for all
  // threads together.
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("lines");
}
// Real time, because CPU time would leave out waiting on the file and on the other threads.
BENCHMARK(BM_FileLogger)->Threads(1)->Threads(8)->UseRealTime();

void BM_SpdlogBasicFileSink(benchmark::State& state) {
  spdlog::logger& logger = spdlogLogger();
  for (auto _ : state) logger.info("[PREDICTION] {}", kMessage);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("lines");
}
BENCHMARK(BM_SpdlogBasicFileSink)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
