/*
 * Gathers the three arguments of a data task's completion into one value, so that a test can wait
 * on a Recorder and then look at body, response and error together.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "platform/net/UrlError.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/Recorder.h"

namespace platform::net::testing {

// What a data task's completion delivered.
struct Outcome {
  std::optional<Bytes> data;
  std::optional<HttpUrlResponse> response;
  std::optional<Error> error;

  // Absent data and an empty body both give "", so look at `data` itself to tell them apart.
  std::string text() const { return data ? std::string(data->begin(), data->end()) : ""; }
  // Throws a parse error when the body is absent or is not JSON.
  nlohmann::json json() const { return nlohmann::json::parse(text()); }
  std::optional<UrlError::Code> code() const {
    return error ? UrlError::codeOf(*error) : std::nullopt;
  }
};

// A completion that records into `recorder`.
inline TaskCompletion into(Recorder<Outcome>& recorder) {
  // The recorder is held by reference, so it must outlive the task.
  return [&recorder](std::optional<Bytes> data, std::optional<HttpUrlResponse> response,
                     std::optional<Error> error) {
    recorder.record(Outcome{std::move(data), std::move(response), std::move(error)});
  };
}

}  // namespace platform::net::testing
