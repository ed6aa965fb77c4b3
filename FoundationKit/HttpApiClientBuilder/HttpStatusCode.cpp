/*
 * Turns a raw status number into its named code by matching it against the enumerators one by one.
 * A number without a name gives an empty optional, so a caller can tell an unnamed status from a
 * named one and still keep the raw number for range checks.
 */
#include "FoundationKit/HttpApiClientBuilder/HttpStatusCode.h"

namespace foundationkit {

// Takes any 64-bit value, including zero and negative ones; nothing needs to be checked
// beforehand.
std::optional<HttpStatusCode> httpStatusCodeFromRawValue(int64_t code) {
  // The cast comes before the check, which is well defined because the enum has int64_t as its
  // fixed underlying type: every input is a valid enum value, named or not. There is no `default`,
  // so a compiler that warns about unhandled enumerators can point out a code added to the header
  // but not here.
  switch (static_cast<HttpStatusCode>(code)) {
    case HttpStatusCode::continue_:
    case HttpStatusCode::switchingProtocols:
    case HttpStatusCode::processing:
    case HttpStatusCode::ok:
    case HttpStatusCode::created:
    case HttpStatusCode::accepted:
    case HttpStatusCode::nonAuthoritativeInformation:
    case HttpStatusCode::noContent:
    case HttpStatusCode::resetContent:
    case HttpStatusCode::partialContent:
    case HttpStatusCode::multiStatus:
    case HttpStatusCode::alreadyReported:
    case HttpStatusCode::iMUsed:
    case HttpStatusCode::multipleChoices:
    case HttpStatusCode::movedPermanently:
    case HttpStatusCode::found:
    case HttpStatusCode::seeOther:
    case HttpStatusCode::notModified:
    case HttpStatusCode::useProxy:
    case HttpStatusCode::switchProxy:
    case HttpStatusCode::temporaryRedirect:
    case HttpStatusCode::permanentRedirect:
    case HttpStatusCode::badRequest:
    case HttpStatusCode::unauthorized:
    case HttpStatusCode::paymentRequired:
    case HttpStatusCode::forbidden:
    case HttpStatusCode::notFound:
    case HttpStatusCode::methodNotAllowed:
    case HttpStatusCode::notAcceptable:
    case HttpStatusCode::proxyAuthenticationRequired:
    case HttpStatusCode::requestTimeout:
    case HttpStatusCode::conflict:
    case HttpStatusCode::gone:
    case HttpStatusCode::lengthRequired:
    case HttpStatusCode::preconditionFailed:
    case HttpStatusCode::payloadTooLarge:
    case HttpStatusCode::uriTooLong:
    case HttpStatusCode::unsupportedMediaType:
    case HttpStatusCode::rangeNotSatisfiable:
    case HttpStatusCode::expectationFailed:
    case HttpStatusCode::imATeapot:
    case HttpStatusCode::misdirectedRequest:
    case HttpStatusCode::unprocessableEntity:
    case HttpStatusCode::locked:
    case HttpStatusCode::failedDependency:
    case HttpStatusCode::upgradeRequired:
    case HttpStatusCode::preconditionRequired:
    case HttpStatusCode::tooManyRequests:
    case HttpStatusCode::requestHeaderFieldsTooLarge:
    case HttpStatusCode::unavailableForLegalReasons:
    case HttpStatusCode::internalServerError:
    case HttpStatusCode::notImplemented:
    case HttpStatusCode::badGateway:
    case HttpStatusCode::serviceUnavailable:
    case HttpStatusCode::gatewayTimeout:
    case HttpStatusCode::httpVersionNotSupported:
    case HttpStatusCode::variantAlsoNegotiates:
    case HttpStatusCode::insufficientStorage:
    case HttpStatusCode::loopDetected:
    case HttpStatusCode::notExtended:
    case HttpStatusCode::networkAuthenticationRequired:
      // Shared by all the labels above: 404 matches `notFound` and comes back as that enumerator.
      // A new enumerator needs its own label, or its number is reported as absent.
      return static_cast<HttpStatusCode>(code);
  }
  // Numbers in the gaps end here, such as 419, which lies between `imATeapot` (418) and
  // `misdirectedRequest` (421).
  return std::nullopt;
}

}  // namespace foundationkit
