/*
 * Gives HTTP status codes names whose underlying values are the numbers on the wire, and converts
 * both ways. Going from name to number cannot fail, while going from number to name may find
 * nothing.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace foundationkit {

// The named HTTP status codes; the value is the code.
enum class HttpStatusCode : int64_t {
  // The trailing underscore is needed because `continue` is a C++ keyword.
  continue_ = 100,
  switchingProtocols = 101,
  processing = 102,
  ok = 200,
  created = 201,
  accepted = 202,
  nonAuthoritativeInformation = 203,
  noContent = 204,
  resetContent = 205,
  partialContent = 206,
  multiStatus = 207,
  alreadyReported = 208,
  // The values have gaps, here from 208 to 226, so a lower and upper bound cannot tell whether a
  // code is named.
  iMUsed = 226,
  multipleChoices = 300,
  movedPermanently = 301,
  found = 302,
  seeOther = 303,
  notModified = 304,
  useProxy = 305,
  switchProxy = 306,
  temporaryRedirect = 307,
  permanentRedirect = 308,
  badRequest = 400,
  unauthorized = 401,
  paymentRequired = 402,
  forbidden = 403,
  notFound = 404,
  methodNotAllowed = 405,
  notAcceptable = 406,
  proxyAuthenticationRequired = 407,
  requestTimeout = 408,
  conflict = 409,
  gone = 410,
  lengthRequired = 411,
  preconditionFailed = 412,
  payloadTooLarge = 413,
  uriTooLong = 414,
  unsupportedMediaType = 415,
  rangeNotSatisfiable = 416,
  expectationFailed = 417,
  imATeapot = 418,
  misdirectedRequest = 421,
  unprocessableEntity = 422,
  locked = 423,
  failedDependency = 424,
  upgradeRequired = 426,
  preconditionRequired = 428,
  tooManyRequests = 429,
  requestHeaderFieldsTooLarge = 431,
  unavailableForLegalReasons = 451,
  internalServerError = 500,
  notImplemented = 501,
  badGateway = 502,
  serviceUnavailable = 503,
  gatewayTimeout = 504,
  httpVersionNotSupported = 505,
  variantAlsoNegotiates = 506,
  insufficientStorage = 507,
  loopDetected = 508,
  notExtended = 510,
  networkAuthenticationRequired = 511,
};

// The promise builds its one-code ranges from this: `notFound` gives 404 and so the half-open
// range {404, 405}.
inline int64_t rawValue(HttpStatusCode code) { return static_cast<int64_t>(code); }
// Absent for a code without a name here (such as 299).
std::optional<HttpStatusCode> httpStatusCodeFromRawValue(int64_t code);

}  // namespace foundationkit
