/*
 * Gives each transfer failure a fixed text and carries it inside the general Error type. make()
 * stores the code in a typed UrlError payload and codeOf() finds it again by that type, so neither
 * the domain nor the message has to be compared.
 */
#include "platform/net/UrlError.h"

namespace platform::net {

std::string UrlError::errorMessage() const {
  // There is no default label, so a compiler can warn when a new code has no text. The return
  // after the switch serves unknown and any number cast to Code that matches no enumerator.
  switch (code) {
    case Code::cancelled:
      return "The request was cancelled.";
    case Code::badUrl:
      return "The URL is not valid.";
    case Code::timedOut:
      return "The request timed out.";
    case Code::unsupportedUrl:
      return "The URL's scheme is not supported.";
    case Code::cannotFindHost:
      return "A server with the specified host name could not be found.";
    case Code::cannotConnectToHost:
      return "Could not connect to the server.";
    case Code::networkConnectionLost:
      return "The network connection was lost.";
    case Code::httpTooManyRedirects:
      return "There were too many redirects.";
    case Code::notConnectedToInternet:
      return "The device is not connected to the internet.";
    case Code::badServerResponse:
      return "The server sent an answer that could not be read.";
    case Code::secureConnectionRequired:
      return "A secure connection is required; plain http is allowed only to this machine.";
    case Code::fileDoesNotExist:
      return "The file to upload could not be read.";
    case Code::dataLengthExceedsMaximum:
      return "The answer is larger than the session accepts.";
    case Code::cannotCreateFile:
      return "The download's file could not be created.";
    case Code::cannotWriteToFile:
      return "The download's file could not be written.";
    case Code::cannotResume:
      return "The download cannot resume: its resume data cannot be read.";
    case Code::secureConnectionFailed:
      return "A secure connection to the server could not be made.";
    case Code::serverCertificateUntrusted:
      return "The server's certificate is not trusted or is not valid for this host.";
    case Code::unknown:
      break;
  }
  return "The request failed.";
}

Error UrlError::make(Code code, std::optional<int> curlCode) {
  Error error = Error::from(UrlError{code, curlCode});
  // libcurl's number is already in the payload; this entry also makes it readable to code that
  // knows only Error.
  if (curlCode) error.setUserInfo("CurlCode", static_cast<int64_t>(*curlCode));
  return error;
}

std::optional<UrlError::Code> UrlError::codeOf(const Error& error) {
  // Another kind of error gives an absent result, which is not the same as Code::unknown, a
  // failure of this layer without a closer cause.
  if (const UrlError* kind = error.as<UrlError>()) return kind->code;
  return std::nullopt;
}

}  // namespace platform::net
