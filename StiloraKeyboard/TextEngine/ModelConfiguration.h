#pragma once
// The per-model settings shipped as "deployment_config.json" beside each
// on-device model.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace stilora {

struct ModelConfiguration {
  // Token ids in the model's input tensor.
  int64_t inputLength = 0;
  // Put in place of every character of the model text outside the model's
  // character set.
  std::string maskSymbol;
  // "right": the padding zeros follow the ids; any other value: they precede
  // them.
  std::string paddingDirection;
  // The characters the model accepts besides its own base set; they also
  // delimit words and prediction inputs.
  std::string allowedCharacters;

  // JSON with snake-case keys ("input_length", …); keys already spelled as
  // the fields are accepted too, unknown keys are ignored. Every key is
  // required; a missing one or a value of the wrong type fails with a
  // DecodingError.
  static platform::Result<ModelConfiguration> decode(std::span<const uint8_t> json);
  // The four snake-case keys.
  std::vector<uint8_t> encode() const;

  friend bool operator==(const ModelConfiguration&, const ModelConfiguration&) = default;
};

void to_json(nlohmann::json& out, const ModelConfiguration& value);
void from_json(const nlohmann::json& in, ModelConfiguration& value);

}  // namespace stilora
