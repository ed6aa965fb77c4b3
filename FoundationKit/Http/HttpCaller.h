#pragma once

#include <functional>
#include <memory>

#include "FoundationKit/Http/HttpResponse.h"
#include "FoundationKit/Http/HttpUploadSource.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Executor.h"
#include "platform/net/Request.h"
#include "platform/net/UrlSession.h"

namespace foundationkit {

// Every HTTP answer, whatever its status, is a success here; a failure is a
// transport failure (or a request that could not be sent).
using HttpCompletion = std::function<void(platform::Result<HttpResponse>)>;

// The one interface of an HTTP transport, through which every client talks.
class HttpCaller {
 public:
  virtual ~HttpCaller() = default;

  // Both return the started task, or null when no task was started (the
  // completion then reports why).
  virtual std::shared_ptr<platform::net::UrlSessionTask> send(const platform::net::Request& request,
                                                              HttpCompletion completion) = 0;
  virtual std::shared_ptr<platform::net::UrlSessionTask> upload(
      const platform::net::Request& request, HttpUploadSource source,
      HttpCompletion completion) = 0;
  virtual void cancelAll() = 0;

  // Where the completions run, when the caller knows; null otherwise.
  virtual std::shared_ptr<platform::dispatch::Executor> delegateQueue() const { return nullptr; }
};

}  // namespace foundationkit
