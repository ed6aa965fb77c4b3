#pragma once

namespace sharedappkit {

// The name mark (148 × 32 pixels) as Base64 PNG text, made at build time.
const char* transcriptLogoBase64();

}  // namespace sharedappkit
