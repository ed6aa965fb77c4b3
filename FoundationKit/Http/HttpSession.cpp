/*
 * Sends requests through one owned URL session and hands each answer back as an `HttpResponse`.
 * The constructors all end in the last one, which completes the configuration and creates the
 * session. `send` and `upload` wrap the caller's completion with `completionFor`, then start the
 * task and return it; a request that cannot start is reported through `failLater`. Both kinds of
 * callback watch `alive_` weakly, so they fall silent once destruction has begun.
 */
#include "FoundationKit/Http/HttpSession.h"

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/TestRun.h"
#include "platform/net/UrlComponents.h"

namespace foundationkit {
namespace {

using platform::net::SessionConfiguration;

// Works on its own copy and fills only gaps: a CA file or header the caller has set wins over the
// configured file and the device headers.
SessionConfiguration withIdentity(SessionConfiguration configuration, bool merge,
                                  const DeviceInfo& deviceInfo) {
  // Extra trust only (a test CA, a company CA): verification stays on.
  if (!configuration.caFile)
    if (auto caFile = Configuration::current()->text("net.caFile"); caFile && !caFile->empty())
      configuration.caFile = *caFile;
  if (merge) {
    for (const auto& [name, value] : deviceInfo.httpHeaders())
      if (!configuration.httpAdditionalHeaders.contains(name))
        configuration.httpAdditionalHeaders.set(name, value);
  }
  return configuration;
}

}  // namespace

HttpSession::HttpSession(TranslationApp application, DeviceInfo deviceInfo)
    : HttpSession(SessionConfiguration::ephemeral(), nullptr, true, application,
                  std::move(deviceInfo)) {}

HttpSession::HttpSession(SessionConfiguration configuration, bool mergeDeviceInfoHeaders,
                         TranslationApp application, DeviceInfo deviceInfo)
    : HttpSession(std::move(configuration), nullptr, mergeDeviceInfoHeaders, application,
                  std::move(deviceInfo)) {}

HttpSession::HttpSession(SessionConfiguration configuration,
                         platform::net::DelegateQueue delegateQueue, bool mergeDeviceInfoHeaders,
                         TranslationApp application, DeviceInfo deviceInfo)
    : HttpSession(std::move(configuration), std::weak_ptr<platform::net::UrlSessionDelegate>(),
                  std::move(delegateQueue), mergeDeviceInfoHeaders, application,
                  std::move(deviceInfo)) {}

HttpSession::HttpSession(SessionConfiguration configuration,
                         std::weak_ptr<platform::net::UrlSessionDelegate> delegate,
                         platform::net::DelegateQueue delegateQueue, bool mergeDeviceInfoHeaders,
                         TranslationApp, DeviceInfo deviceInfo)
    : mergeDeviceInfoHeaders_(mergeDeviceInfoHeaders), deviceInfo_(std::move(deviceInfo)) {
  // Reads the member `deviceInfo_`, since the parameter has already been moved from.
  urlSession_ = std::make_unique<platform::net::UrlSession>(
      withIdentity(std::move(configuration), mergeDeviceInfoHeaders_, deviceInfo_),
      std::move(delegate), std::move(delegateQueue));
}

HttpSession::~HttpSession() {
  // The token must go first: a callback set off by the cancelling below then finds it gone and
  // returns without calling the completion.
  alive_.reset();
  urlSession_.reset();  // cancels what still runs; nobody is told
}

// `sent` is the request as it went out, which the response later carries. The handler moves its
// captures away, so it is good for one call.
platform::net::TaskCompletion HttpSession::completionFor(platform::net::Request sent,
                                                         HttpCompletion completion) const {
  return
      [alive = std::weak_ptr<int>(alive_), sent = std::move(sent),
       completion = std::move(completion)](std::optional<platform::net::Bytes> data,
                                           std::optional<platform::net::HttpUrlResponse> response,
                                           std::optional<platform::Error> error) mutable {
        if (!alive.lock()) return;
        // A transport error wins even if a response or some data came with it.
        if (error) {
          completion(platform::Result<HttpResponse>::failure(std::move(*error)));
          return;
        }
        completion(HttpResponse::make(response, std::move(sent), std::move(data)));
      };
}

// Only the last checked URL is kept: sending A, B and then A again takes A apart twice. The empty
// starting value never counts as a match.
bool HttpSession::isCheckedUrl(const std::string& url) const {
  std::lock_guard lock(checkedUrlMutex_);
  return !checkedUrl_.empty() && checkedUrl_ == url;
}

void HttpSession::rememberCheckedUrl(const std::string& url) {
  std::lock_guard lock(checkedUrlMutex_);
  checkedUrl_ = url;
}

void HttpSession::failLater(HttpSessionError::Code code, HttpCompletion completion) {
  // The failure is queued on the delegate queue instead of being reported from within `send` or
  // `upload`.
  urlSession_->delegateQueue()->async(
      [alive = std::weak_ptr<int>(alive_), code, completion = std::move(completion)] {
        if (!alive.lock()) return;
        completion(
            platform::Result<HttpResponse>::failure(platform::Error::from(HttpSessionError{code})));
      });
}

std::shared_ptr<platform::net::UrlSessionTask> HttpSession::send(
    const platform::net::Request& request, HttpCompletion completion) {
  if (request.url().empty()) {
    failLater(HttpSessionError::Code::serviceNotConfigured, std::move(completion));
    return nullptr;
  }
  platform::net::Request copy = request;
  // Outside test-server mode a URL that went out unchanged before goes out
  // again as it is: taking it apart and putting it together costs more than
  // the rest of sending it.
  const bool testRun = ApplicationInfo::isTestServerMode();
  // Test-server mode skips the shortcut, because `appendTestRunIfRequired` must see the URL on
  // each send.
  if (testRun || !isCheckedUrl(request.url())) {
    std::optional<platform::net::UrlComponents> components =
        platform::net::UrlComponents::parse(request.url());
    if (components && testRun) appendTestRunIfRequired(*components);
    // Empty when the URL could not be parsed or could not be put together again; both end as
    // `badUrl`.
    std::optional<std::string> rebuilt = components ? components->string() : std::nullopt;
    if (!rebuilt) {
      failLater(HttpSessionError::Code::badUrl, std::move(completion));
      return nullptr;
    }
    // Remembered only when rebuilding changed nothing. A URL that comes out different must be
    // rebuilt each time, or the next send would use the unrebuilt form.
    if (!testRun && *rebuilt == request.url()) rememberCheckedUrl(request.url());
    copy.setUrl(std::move(*rebuilt));
  }
  // Must come before the next line, which moves `copy` away; the handler takes its own copy of the
  // final request.
  platform::net::TaskCompletion handler = completionFor(copy, std::move(completion));
  auto task = urlSession_->dataTask(std::move(copy), std::move(handler));
  task->resume();
  return task;
}

std::shared_ptr<platform::net::UrlSessionTask> HttpSession::upload(
    const platform::net::Request& request, HttpUploadSource source, HttpCompletion completion) {
  if (request.url().empty()) {
    failLater(HttpSessionError::Code::serviceNotConfigured, std::move(completion));
    return nullptr;
  }
  // The URL is not rebuilt here, so the response carries the request just as the caller gave it.
  platform::net::TaskCompletion handler = completionFor(request, std::move(completion));
  // `source` belongs to this call, so its contents can be moved out. Only one branch runs, so
  // `handler` is moved once.
  std::shared_ptr<platform::net::UrlSessionTask> task = std::visit(
      [&](auto& body) {
        using Body = std::decay_t<decltype(body)>;
        // Chosen at compile time for each alternative: bytes in memory go to one overload, a path
        // to the other. A new alternative without a `path` would not compile.
        if constexpr (std::is_same_v<Body, HttpUploadSource::Data>) {
          return urlSession_->uploadTask(request, std::move(body.bytes), std::move(handler));
        } else {
          return urlSession_->uploadTask(request, std::move(body.path), std::move(handler));
        }
      },
      source.value);
  task->resume();
  return task;
}

void HttpSession::cancelAll() {
  // `alive_` is left alone, so unlike in the destructor, completions of cancelled tasks can still
  // be called.
  urlSession_->getTasks([](platform::net::UrlSession::TaskLists tasks) {
    for (const auto& task : tasks.dataTasks) task->cancel();
  });
}

}  // namespace foundationkit
