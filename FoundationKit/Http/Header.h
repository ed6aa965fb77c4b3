/*
 * Holds HTTP header field names as compile-time views of string literals, which stay valid for the
 * whole run and can be kept without copying.
 */
#pragma once

#include <string_view>

namespace foundationkit::Header {

// The names of the HTTP header fields the system sends, exactly as written.
inline constexpr std::string_view authorization = "Authorization";
// The constant's name and the text on the wire differ here, so search for both before changing
// either one.
inline constexpr std::string_view localInstallationId = "GUDID";
inline constexpr std::string_view correlationId = "x-correlation-id";
inline constexpr std::string_view deviceName = "Device-Name";
inline constexpr std::string_view userAgent = "User-Agent";
inline constexpr std::string_view contentType = "Content-Type";
inline constexpr std::string_view contentLength = "Content-Length";
inline constexpr std::string_view cacheControl = "Cache-Control";
inline constexpr std::string_view accept = "Accept";
inline constexpr std::string_view advertismentIdentifier = "IDFA";
inline constexpr std::string_view advertiserIdentifier = "X-Advertiser-Id";
inline constexpr std::string_view vendorIdentifier = "X-Vendor-Id";

}  // namespace foundationkit::Header
