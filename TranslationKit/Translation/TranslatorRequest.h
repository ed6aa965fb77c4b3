#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/RawValues.h"
#include "TranslationKit/Translation/MultipartTranslation.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "TranslationKit/Translation/TranslationInputType.h"

namespace translationkit {

// Extra target data a text request may ask of the server.
enum class TargetAddition : uint8_t { alternatives };

std::string_view rawValue(TargetAddition value);
template <>
std::optional<TargetAddition> fromString<TargetAddition>(std::string_view text);
template <>
std::span<const TargetAddition> allCases<TargetAddition>();

// What is to be translated: one text, or independent texts under keys.
struct TextInput {
  Dialect source;
  Dialect target;
  std::vector<TargetAddition> targetAdditions;
  std::string text;
};
struct MultipartInput {
  Dialect source;
  Dialect target;
  MultipartTranslation::Texts texts;
};
using TranslatorInput = std::variant<TextInput, MultipartInput>;

// What comes back, one case per input kind.
struct TextOutput {
  std::shared_ptr<const TextTranslationResult> result;
};
struct MultipartOutput {
  MultipartTranslationResult result;
};
using TranslatorOutput = std::variant<TextOutput, MultipartOutput>;

struct TranslatorRequest {
  TranslatorInput data;
  // Where the request came from; sent to the server as the input source.
  TranslationInputType input;
};

}  // namespace translationkit

template <>
struct std::hash<translationkit::TargetAddition>
    : translationkit::RawValueHash<translationkit::TargetAddition> {};
