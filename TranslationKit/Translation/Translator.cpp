/*
 * Asks services one at a time, each answer deciding whether the next is tried. The continuation
 * owns the head, the rest, the request and the callback, so a chain can go on after the call that
 * started it has returned.
 */
#include "TranslationKit/Translation/Translator.h"

#include <utility>

#include "platform/net/UrlError.h"

namespace translationkit {

bool isCancellation(const platform::Error& error) {
  return error.domain() == platform::net::UrlError::errorDomain &&
         error.code() == static_cast<int64_t>(platform::net::UrlError::Code::cancelled);
}

void Translator::cancelAll() {
  for (const auto& service : services()) service->cancelAll();
}

void Translator::translate(Services services, TranslatorRequest request,
                           TranslatorOutputCallback callback) {
  if (services.empty()) return;
  auto head = std::move(services.front());
  Services tail(std::make_move_iterator(services.begin() + 1),
                std::make_move_iterator(services.end()));
  for (const auto& service : tail) service->destroy();
  auto onAnswer = [head, tail = std::move(tail), request = request,
                   callback = std::move(callback)](platform::Result<TranslatorOutput> result) {
    if (tail.empty() || result.isSuccess()) {
      callback(std::move(result));
      return;
    }
    // Reached only while fallbacks remain, so the last service is not destroyed after failing. It
    // precedes the cancellation check so that a cancelled head is released too.
    head->destroy();
    if (isCancellation(result.failureError())) {
      callback(std::move(result));
      return;
    }
    translate(tail, request, callback);
  };
  head->translate(request, std::move(onAnswer));
}

}  // namespace translationkit
