// Feeds arbitrary bytes as the body of a mood answer through the client's
// decoder and the classifier's filter. Whatever decodes must give results
// that are confident, best first, no more than the server sent, and that
// survive a round trip through the coders.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "StiloraKeyboard/Mood/MoodDetectionClassifier.h"

namespace {

class DecodingClient : public stilora::MoodDetectionAPICLient {
 public:
  DecodingClient()
      : MoodDetectionAPICLient(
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
  using Response = stilora::MoodDetectionAPICLient::Response;
  const auto decoded = client.decoder.decode<Response>(std::span<const uint8_t>(data, size));
  if (decoded.isFailure()) return 0;
  const Response& response = decoded.successValue();
  const auto results = stilora::MoodDetectionClassifier::results(response);
  check(results.size() <= response.result.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    check(results[i].confidence >= stilora::MoodDetectionClassifier::minimumConfidence);
    if (i > 0) check(results[i - 1].confidence >= results[i].confidence);
  }
  const auto encoded = client.encoder.encode(response);
  check(encoded.isSuccess());
  const auto again =
      client.decoder.decode<Response>(std::span<const uint8_t>(encoded.successValue()));
  check(again.isSuccess() && again.successValue() == response);
  return 0;
}
