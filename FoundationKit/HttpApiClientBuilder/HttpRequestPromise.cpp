/*
 * Judges an HTTP answer and reports a request that could not be built, for the promise template
 * that does the sending. An answer passes through the always interceptors, then through those
 * whose range holds its status or else the any-other one, and ends as fail, retry or decode. A
 * request with an encoding error skips all that and goes to `failLater`. Judging changes nothing
 * in the promise, so a retry starts again with the same interceptors.
 */
#include "FoundationKit/HttpApiClientBuilder/HttpRequestPromise.h"

#include <span>

#include "platform/dispatch/SerialQueue.h"

namespace foundationkit {
namespace {

// Where a promise reports a request it could not send when its caller
// names no queue of its own.
const std::shared_ptr<platform::dispatch::SerialQueue>& fallbackQueue() {
  // Allocated and never deleted, so the queue can still be used while other statics are being
  // destroyed at exit.
  static auto* queue = new std::shared_ptr<platform::dispatch::SerialQueue>(
      std::make_shared<platform::dispatch::SerialQueue>("HttpRequestPromise.failures"));
  return *queue;
}

}  // namespace

platform::Error HttpRequestPromiseCore::defaultFailure(const HttpResponse& response) {
  if (response.data && !response.data->empty()) {
    // A body that does not decode as an API error is no failure of its own: the decoding error is
    // dropped and the status is reported instead.
    platform::Result<ApiErrorResponse> apiError =
        JSONDecoder().decode<ApiErrorResponse>(std::span<const uint8_t>(*response.data));
    if (apiError.isSuccess()) return platform::Error::from(apiError.successValue().error);
  }
  return platform::Error::from(DefaultError::statusCodeWasOtherThan200To299(response.statusCode));
}

void HttpRequestPromiseCore::addStatusInterceptor(
    StatusRange range, std::shared_ptr<HttpResponseInterceptor> interceptor) {
  // Ranges are compared for equality, not overlap: {400, 500} and {404, 405} stay two entries, and
  // a 404 runs both.
  for (auto& [existing, interceptors] : httpStatusIntercept_) {
    if (existing == range) {
      interceptors.push_back(std::move(interceptor));
      return;
    }
  }
  httpStatusIntercept_.push_back({range, {std::move(interceptor)}});
}

HttpRequestPromiseCore::Verdict HttpRequestPromiseCore::judge(const HttpResponse& response) const {
  // Runs a list as one step: the first `fail` or `retry` decides; `continue`
  // and `success` go on.
  auto run = [&](const std::vector<std::shared_ptr<HttpResponseInterceptor>>& interceptors)
      -> std::optional<Verdict> {
    for (const auto& interceptor : interceptors) {
      HttpResponseInterceptAction action = interceptor->intercept(response);
      if (auto* fail = std::get_if<HttpResponseInterceptAction::Fail>(&action.value))
        return Verdict{Verdict::Kind::fail, std::move(fail->error)};
      if (std::holds_alternative<HttpResponseInterceptAction::Retry>(action.value))
        return Verdict{Verdict::Kind::retry, std::nullopt};
    }
    return std::nullopt;
  };

  if (std::optional<Verdict> decided = run(alwaysIntercept_)) return *decided;

  // Order follows the entries, not how narrow a range is. After adding A to {400, 500}, B to {404,
  // 405} and C to {400, 500}, a 404 runs A, C, B.
  std::vector<std::shared_ptr<HttpResponseInterceptor>> matching;
  for (const auto& [range, interceptors] : httpStatusIntercept_)
    if (range.contains(response.statusCode))
      matching.insert(matching.end(), interceptors.begin(), interceptors.end());
  // One match is enough to keep the any-other interceptor out, even if the matching ones all let
  // the answer go on.
  if (!matching.empty()) {
    if (std::optional<Verdict> decided = run(matching)) return *decided;
  } else if (onAnyOtherStatusCode_) {
    // Reached by a 200 as well when no range holds it, so this interceptor sees successes too.
    if (std::optional<Verdict> decided = run({onAnyOtherStatusCode_})) return *decided;
  } else if (response.statusCode < 200 || response.statusCode > 299) {
    // Nobody looked at a failed status: decoding its body could turn a 500
    // into a success.
    return Verdict{Verdict::Kind::fail, defaultFailure(response)};
  }
  return Verdict{Verdict::Kind::decode, std::nullopt};
}

void HttpRequestPromiseCore::failLater(FailureCallback failure) const {
  std::shared_ptr<platform::dispatch::Executor> queue =
      caller_ ? caller_->delegateQueue() : nullptr;
  if (!queue) queue = fallbackQueue();
  // `encodingError_` must be set here; `sendAgain` checks it first. The error is copied into the
  // task, which therefore does not need the promise to be alive.
  queue->async([failure = std::move(failure), error = *encodingError_] {
    if (failure) failure(error);
  });
}

}  // namespace foundationkit
