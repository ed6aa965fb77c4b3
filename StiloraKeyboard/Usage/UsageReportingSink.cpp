/*
 * Hands out one usage-event sink per process, made from the configuration on first request and
 * shared by later callers. One mutex guards both reading and replacing it.
 */
#include "StiloraKeyboard/Usage/UsageReportingSink.h"

#include <mutex>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/analytics/JsonLinesAnalyticsSink.h"
#include "platform/systemlog/SystemLog.h"

namespace stilora {
namespace {

using platform::analytics::AnalyticsSink;
using platform::analytics::JsonLinesAnalyticsSink;

struct State {
  std::mutex mutex;
  std::shared_ptr<AnalyticsSink> sink;
};

State& state() {
  static State instance;
  return instance;
}

std::shared_ptr<AnalyticsSink> makeSink() {
  const std::string output = foundationkit::Configuration::current()
                                 ->text("analytics.output")
                                 .value_or("Analytics/usage-events.jsonl");
  // "stdout" is a reserved word here; other text is taken as a file in application support, with
  // standard output as the fallback.
  if (output == "stdout") return JsonLinesAnalyticsSink::standardOutput();
  if (auto sink = JsonLinesAnalyticsSink::inApplicationSupport(output)) return sink;
  platform::systemlog::error("Usage events go to standard output: cannot use the file " + output);
  return JsonLinesAnalyticsSink::standardOutput();
}

}  // namespace

std::shared_ptr<AnalyticsSink> usageReportingSink() {
  std::lock_guard lock(state().mutex);
  if (!state().sink) state().sink = makeSink();
  return state().sink;
}

void setUsageReportingSink(std::shared_ptr<AnalyticsSink> sink) {
  std::lock_guard lock(state().mutex);
  // Passing null makes the next request build a sink afresh. Recorders that already hold the old
  // one keep using it.
  state().sink = std::move(sink);
}

}  // namespace stilora
