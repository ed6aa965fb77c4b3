/*
 * Turns each analytics call into one line of JSON and appends it to a rotating file or writes it
 * to standard output. The base class calls record under its lock; record has line build the text
 * and then picks the target by whether file_ is set. Write failures go to the system log and the
 * call is dropped, so the code that reports usage never sees them.
 */
#include "platform/analytics/JsonLinesAnalyticsSink.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/dispatch/Clock.h"
#include "platform/files/Files.h"
#include "platform/files/RotatingFile.h"
#include "platform/systemlog/SystemLog.h"

namespace platform::analytics {
namespace {

using Clock = dispatch::Clock;

// "2025-05-01T10:00:00.000Z".
std::string utcStamp(Clock::WallTime now) {
  using namespace std::chrono;
  // Rounding down both times keeps the difference between 0 and 999, even before 1970: -250 ms
  // gives second -1 and 750 ms.
  const auto millis = floor<milliseconds>(now.time_since_epoch());
  const auto secs = floor<seconds>(millis);
  const time_t time = static_cast<time_t>(secs.count());
  tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 127 and 0 print as 2027-01.
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
           utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
           static_cast<int>((millis - secs).count()));
  return text;
}

}  // namespace

JsonLinesAnalyticsSink::JsonLinesAnalyticsSink(std::filesystem::path file, int64_t maxFileSize,
                                               int64_t oldFilesToKeep)
    : file_(std::move(file)), maxFileSize_(maxFileSize), oldFilesToKeep_(oldFilesToKeep) {}

// The default constructor is private, so make_shared cannot reach it.
std::shared_ptr<JsonLinesAnalyticsSink> JsonLinesAnalyticsSink::standardOutput() {
  return std::shared_ptr<JsonLinesAnalyticsSink>(new JsonLinesAnalyticsSink());
}

std::shared_ptr<JsonLinesAnalyticsSink> JsonLinesAnalyticsSink::inApplicationSupport(
    const std::filesystem::path& relativePath) {
  if (relativePath.empty() || relativePath.is_absolute()) return nullptr;
  // Each component is checked by itself, so a parent step in the middle of the path is refused
  // too.
  for (const auto& component : relativePath)
    if (!files::isSafeName(component.string())) return nullptr;
  auto support = files::applicationSupport();
  if (!support) return nullptr;
  return std::make_shared<JsonLinesAnalyticsSink>(*support / relativePath);
}

std::string JsonLinesAnalyticsSink::line(const AnalyticsCall& call) {
  nlohmann::json object = nlohmann::json::object();
  object["time"] = utcStamp(Clock::current().wallNow());
  object["call"] = std::string(toString(call.kind));
  if (call.name) object["name"] = *call.name;
  switch (call.kind) {
    case AnalyticsCall::Kind::setUserProperty:
    case AnalyticsCall::Kind::setUserId:
      // An absent value is written as null, so that clearing a property or id stays visible in the
      // line.
      object["value"] = call.value ? nlohmann::json(*call.value) : nlohmann::json(nullptr);
      break;
    case AnalyticsCall::Kind::setAnalyticsCollectionEnabled:
      object["enabled"] = call.enabled.value_or(false);
      break;
    default:
      break;
  }
  if (call.parameters) object["params"] = *call.parameters;
  // The dump is compact and escapes line breaks inside strings, so a call stays on one line. With
  // the default error handler, invalid UTF-8 would throw instead.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonLinesAnalyticsSink::record(const AnalyticsCall& call) {
  // The break is part of the same string, so text and break go out in one append.
  const std::string text = line(call) + "\n";
  if (!file_) {
    // Whole lines only, however the standard output is buffered elsewhere.
    fflush(stdout);
    if (!files::writeAll(STDOUT_FILENO, text))
      systemlog::error("Can not write usage events to stdout");
    return;
  }
  // Done for every line, so a folder removed while the program runs is made again.
  if (!files::makeFolder(file_->parent_path())) {
    systemlog::error("Can not make the folder of the usage-event file " + file_->string());
    return;
  }
  auto failure = files::appendRotating(*file_, text, maxFileSize_, oldFilesToKeep_,
                                       Clock::current().wallNow());
  if (failure) systemlog::error("Can not write usage events: " + failure->error.message());
}

}  // namespace platform::analytics
