#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"

namespace platform::net {

// Why a transfer failed before an HTTP answer could be handed over. The codes
// are the ones URL-loading systems conventionally use, so that callers may
// store or compare them; the messages never hold a URL, a header or a body.
struct UrlError {
  enum class Code : int64_t {
    unknown = -1,
    cancelled = -999,
    badUrl = -1000,
    timedOut = -1001,
    unsupportedUrl = -1002,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    httpTooManyRedirects = -1007,
    // No network at all: no interface but loopback is up, or no route
    // leads anywhere.
    notConnectedToInternet = -1009,
    badServerResponse = -1011,
    // Plain http to a host that is not loopback, or a redirect from https to
    // http: refused before a byte is sent.
    secureConnectionRequired = -1022,
    fileDoesNotExist = -1100,
    dataLengthExceedsMaximum = -1103,
    // A download's file could not be made or written.
    cannotCreateFile = -3000,
    cannotWriteToFile = -3003,
    // Resume data that cannot be read (damaged, or of another version).
    cannotResume = -3008,
    secureConnectionFailed = -1200,
    serverCertificateUntrusted = -1202,
  };

  static constexpr std::string_view errorDomain = "platform.net.UrlError";

  // User-info entries of a download's cancellation error: the resume data
  // (bytes) of a cancel that kept what arrived, or the reason (integer) the
  // system ended a background transfer.
  static constexpr std::string_view downloadResumeDataKey = "DownloadTaskResumeData";
  static constexpr std::string_view backgroundTaskCancelledReasonKey =
      "BackgroundTaskCancelledReason";

  Code code = Code::unknown;
  // libcurl's own result code when the failure came from it, for diagnosis.
  std::optional<int> curlCode;

  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string errorMessage() const;

  // The error as it reaches completions: domain, code, readable message and
  // the typed `UrlError` as payload.
  static Error make(Code code, std::optional<int> curlCode = std::nullopt);
  // The code of an error made by this layer, or absent for any other error.
  static std::optional<Code> codeOf(const Error& error);

  friend bool operator==(const UrlError&, const UrlError&) = default;
};

}  // namespace platform::net
