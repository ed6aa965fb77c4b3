/*
 * Turns the JSON answer of a multipart request into a source and a target, each a dialect with its
 * keyed texts. The result parser requires both sides, hands each to the side parser and keeps the
 * whole answer as the result's data. Inside, errors are thrown; each parser catches them at its
 * edge and returns them as a failed result.
 */
#include "TranslationKit/Translation/Parsing/MultipartTranslationParser.h"

#include <string>
#include <utility>

#include "TranslationKit/Translation/Parsing/AnswerReading.h"

namespace translationkit {

MultipartTranslationParser::MultipartTranslationParser(std::shared_ptr<DialectProvider> dialects)
    : dialects(std::move(dialects)) {}

platform::Result<MultipartTranslation> MultipartTranslationParser::parse(
    const nlohmann::json& object) const {
  return platform::Result<MultipartTranslation>::catching([&] {
    const auto key = answer::requiredString(object, "dialect");
    auto dialect = dialects->dialectForString(key);
    // A key the provider does not know fails the whole side; there is no default dialect.
    if (!dialect) throw platform::Error::text("Invalid dialect " + key);
    MultipartTranslation::Texts texts;
    // When "data" is absent or holds anything but texts, the side is still valid and just has no
    // texts.
    if (const auto* data = answer::objectOfStrings(object, "data")) {
      for (const auto& [name, text] : data->items()) texts.emplace(name, text.get<std::string>());
    }
    return MultipartTranslation(std::move(texts), std::move(*dialect));
  });
}

MultipartTranslationResultParser::MultipartTranslationResultParser(
    std::shared_ptr<DialectProvider> dialects)
    : translationParser(std::move(dialects)) {}

platform::Result<MultipartTranslationResult> MultipartTranslationResultParser::parse(
    const nlohmann::json& answer) const {
  return platform::Result<MultipartTranslationResult>::catching([&] {
    // Both members are checked before either is parsed, so a missing target is reported even if
    // the source has an unknown dialect.
    const auto& sourceObject = answer::requiredObject(answer, "source");
    const auto& targetObject = answer::requiredObject(answer, "target");
    // `resolve` yields the value or throws the side's error, which the enclosing `catching`
    // returns unchanged.
    auto source = translationParser.parse(sourceObject).resolve();
    auto target = translationParser.parse(targetObject).resolve();
    // Only the target must have texts; an empty source is accepted. This also stops a target whose
    // "data" was ignored because one member was no text.
    if (target.data().empty()) throw platform::Error::text("target must not be empty.");
    return MultipartTranslationResult(std::move(source), std::move(target), answer);
  });
}

platform::Result<MultipartTranslationResult> MultipartTranslationResultParser::parse(
    const platform::Result<nlohmann::json>& answer) const {
  // A failed decoding keeps its own error, so the caller sees why the text was no JSON.
  if (answer.isFailure()) {
    return platform::Result<MultipartTranslationResult>::failure(answer.failureError());
  }
  return parse(answer.successValue());
}

}  // namespace translationkit
