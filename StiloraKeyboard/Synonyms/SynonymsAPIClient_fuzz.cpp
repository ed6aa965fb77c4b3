// Feeds arbitrary bytes as the body of a contextual-synonyms answer through
// the client's decoder. Whatever decodes must encode and decode back to the
// same value, and nothing may escape as an exception.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "StiloraKeyboard/Synonyms/SynonymsAPIClient.h"

namespace {

class DecodingClient : public stilora::SynonymsAPIClient {
 public:
  DecodingClient()
      : SynonymsAPIClient(
            foundationkit::DeviceInfo("id", std::nullopt, "model", "name", "os",
                                      foundationkit::ApplicationInfo("bundle", "1", "1")),
            nullptr) {}
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DecodingClient client;
  using Response = stilora::SynonymsAPIClient::Response;
  const auto decoded = client.decoder.decode<Response>(std::span<const uint8_t>(data, size));
  if (decoded.isFailure()) return 0;
  const auto encoded = client.encoder.encode(decoded.successValue());
  check(encoded.isSuccess());
  const auto again =
      client.decoder.decode<Response>(std::span<const uint8_t>(encoded.successValue()));
  check(again.isSuccess());
  check(again.successValue() == decoded.successValue());
  return 0;
}
