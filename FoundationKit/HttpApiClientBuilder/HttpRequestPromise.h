#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FoundationKit/Http/HttpCaller.h"
#include "FoundationKit/HttpApiClientBuilder/Accept.h"
#include "FoundationKit/HttpApiClientBuilder/HttpInterceptor.h"
#include "FoundationKit/HttpApiClientBuilder/HttpStatusCode.h"
#include "platform/core/Error.h"
#include "platform/net/Request.h"

namespace foundationkit {

// Status codes from `lowerBound` up to, not including, `upperBound`.
struct StatusRange {
  int64_t lowerBound = 0;
  int64_t upperBound = 0;

  bool contains(int64_t code) const { return lowerBound <= code && code < upperBound; }
  friend bool operator==(const StatusRange&, const StatusRange&) = default;
};

// What does not depend on the promised type: the request, its caller and
// the response interceptors, and the judging of an answer by them.
class HttpRequestPromiseCore {
 public:
  using Callback = DefaultHttpResponseInterceptor::Closure;
  using FailureCallback = std::function<void(const platform::Error&)>;

  const platform::net::Request& request() const { return request_; }
  const std::shared_ptr<HttpCaller>& caller() const { return caller_; }
  // Why the request's body could not be made; the request is then never
  // sent.
  const std::optional<platform::Error>& encodingError() const { return encodingError_; }

  const std::shared_ptr<HttpResponseInterceptor>& onAnyOtherStatusCode() const {
    return onAnyOtherStatusCode_;
  }
  const std::vector<std::shared_ptr<HttpResponseInterceptor>>& alwaysIntercept() const {
    return alwaysIntercept_;
  }
  // In the order the ranges were first added.
  const std::vector<std::pair<StatusRange, std::vector<std::shared_ptr<HttpResponseInterceptor>>>>&
  httpStatusIntercept() const {
    return httpStatusIntercept_;
  }

  // The failure an answer gets when nothing else decided: the API's error
  // from the body, else `DefaultError::statusCodeWasOtherThan200To299`.
  static platform::Error defaultFailure(const HttpResponse& response);

 protected:
  HttpRequestPromiseCore(std::shared_ptr<HttpCaller> caller, platform::net::Request request,
                         std::optional<platform::Error> encodingError)
      : request_(std::move(request)),
        caller_(std::move(caller)),
        encodingError_(std::move(encodingError)) {}

  void addStatusInterceptor(StatusRange range,
                            std::shared_ptr<HttpResponseInterceptor> interceptor);
  void setAnyOther(std::shared_ptr<HttpResponseInterceptor> interceptor) {
    onAnyOtherStatusCode_ = std::move(interceptor);
  }
  void addAlways(std::shared_ptr<HttpResponseInterceptor> interceptor) {
    alwaysIntercept_.push_back(std::move(interceptor));
  }

  struct Verdict {
    enum class Kind { fail, retry, decode };
    Kind kind = Kind::decode;
    std::optional<platform::Error> error;
  };
  // Runs the interceptors over an answer: always, then the ranges that hold
  // its status, else the any-other one.
  Verdict judge(const HttpResponse& response) const;

  // Calls `failure` with the encoding error later, on the caller's delegate
  // queue (never inline).
  void failLater(FailureCallback failure) const;

 private:
  platform::net::Request request_;
  std::shared_ptr<HttpCaller> caller_;
  std::optional<platform::Error> encodingError_;
  std::shared_ptr<HttpResponseInterceptor> onAnyOtherStatusCode_;
  std::vector<std::shared_ptr<HttpResponseInterceptor>> alwaysIntercept_;
  std::vector<std::pair<StatusRange, std::vector<std::shared_ptr<HttpResponseInterceptor>>>>
      httpStatusIntercept_;
};

// A prepared request and what to do with its answer. Configure it, then
// `send`; it can be sent again, each time with the request it was made
// with. The callbacks run where the caller completes (for an `HttpSession`,
// its delegate queue).
//
// An answer outside 2xx that no status-range interceptor and no any-other
// interceptor looked at fails as the default any-other interceptor would;
// only interceptors that matched decide otherwise.
template <typename T>
class HttpRequestPromise : public HttpRequestPromiseCore {
 public:
  using SuccessCallback = std::function<void(T)>;

  HttpRequestPromise(std::shared_ptr<HttpCaller> caller, platform::net::Request request,
                     std::optional<platform::Error> encodingError = std::nullopt)
      : HttpRequestPromiseCore(std::move(caller), std::move(request), std::move(encodingError)) {}

  HttpRequestPromise& on(HttpStatusCode httpStatus,
                         std::shared_ptr<HttpResponseInterceptor> interceptor) {
    return on(StatusRange{rawValue(httpStatus), rawValue(httpStatus) + 1}, std::move(interceptor));
  }
  HttpRequestPromise& on(HttpStatusCode httpStatus, Callback callback) {
    return on(httpStatus, std::make_shared<DefaultHttpResponseInterceptor>(std::move(callback)));
  }
  // Interceptors added under a range that is already there run after the
  // earlier ones.
  HttpRequestPromise& on(StatusRange range, std::shared_ptr<HttpResponseInterceptor> interceptor) {
    addStatusInterceptor(range, std::move(interceptor));
    return *this;
  }
  HttpRequestPromise& on(StatusRange range, Callback callback) {
    return on(range, std::make_shared<DefaultHttpResponseInterceptor>(std::move(callback)));
  }
  // Replaces an earlier one.
  HttpRequestPromise& onAnyOtherStatusCode(std::shared_ptr<HttpResponseInterceptor> interceptor) {
    setAnyOther(std::move(interceptor));
    return *this;
  }
  HttpRequestPromise& onAnyOtherStatusCode(Callback callback) {
    return onAnyOtherStatusCode(
        std::make_shared<DefaultHttpResponseInterceptor>(std::move(callback)));
  }
  HttpRequestPromise& always(std::shared_ptr<HttpResponseInterceptor> interceptor) {
    addAlways(std::move(interceptor));
    return *this;
  }

  // The started task, or null when nothing was sent (the failure callback
  // then says why, later).
  std::shared_ptr<platform::net::UrlSessionTask> send(SuccessCallback success = nullptr,
                                                      FailureCallback failure = nullptr) const {
    return sendAgain(std::make_shared<const HttpRequestPromise>(*this), std::move(success),
                     std::move(failure));
  }

 private:
  // Sends from a copy, so that the answer (and a retry) finds everything
  // even when the promise itself is gone.
  static std::shared_ptr<platform::net::UrlSessionTask> sendAgain(
      std::shared_ptr<const HttpRequestPromise> self, SuccessCallback success,
      FailureCallback failure) {
    if (self->encodingError()) {
      self->failLater(std::move(failure));
      return nullptr;
    }
    return self->caller()->send(
        self->request(), [self, success = std::move(success),
                          failure = std::move(failure)](platform::Result<HttpResponse> result) {
          if (result.isFailure()) {
            if (failure) failure(result.failureError());
            return;
          }
          const HttpResponse& response = result.successValue();
          Verdict verdict = self->judge(response);
          switch (verdict.kind) {
            case Verdict::Kind::fail:
              if (failure) failure(*verdict.error);
              return;
            case Verdict::Kind::retry:
              sendAgain(self, success, failure);
              return;
            case Verdict::Kind::decode:
              break;
          }
          platform::Result<T> decoded = decode(response);
          if (decoded.isSuccess()) {
            if (success) success(decoded.successValue());
          } else if (failure) {
            failure(decoded.failureError());
          }
        });
  }

  static platform::Result<T> decode(const HttpResponse& response) {
    // A type that needs no data (`Empty`) is made without reading the body.
    if constexpr (DecodesFromNoData<T>::value) {
      return EmptyAccept().convert<T>(response.data);
    } else {
      return JsonAccept().convert<T>(response.data);
    }
  }
};

}  // namespace foundationkit
