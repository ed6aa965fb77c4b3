/*
 * Turns a whole decoded answer into a shared, immutable result. Both parsers hand each side to a
 * TextTranslationParser and run inside catching, so a failure thrown at any step becomes a failed
 * Result. The result also keeps the answer's JSON, moved or copied in at the end, once the sides
 * have been read.
 */
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"

#include <utility>
#include <vector>

#include "TranslationKit/Translation/Parsing/AnswerReading.h"

namespace translationkit {

TextTranslationResultParser::TextTranslationResultParser(std::shared_ptr<DialectProvider> dialects)
    : translationParser(std::move(dialects)) {}

platform::Result<std::shared_ptr<const TextTranslationResult>> TextTranslationResultParser::parse(
    const nlohmann::json& answer) const {
  // The temporary copy selects the rvalue overload, which may then move it into the result while
  // the caller's object stays untouched.
  return parse(nlohmann::json(answer));
}

platform::Result<std::shared_ptr<const TextTranslationResult>> TextTranslationResultParser::parse(
    nlohmann::json&& answer) const {
  using Out = platform::Result<std::shared_ptr<const TextTranslationResult>>;
  return Out::catching([&]() -> std::shared_ptr<const TextTranslationResult> {
    // Both objects are looked up before either is parsed, so a missing target is reported ahead of
    // a fault inside the source.
    const auto& sourceObject = answer::requiredObject(answer, "source");
    const auto& targetObject = answer::requiredObject(answer, "target");
    auto source = translationParser.parse(sourceObject).resolve();
    auto target = translationParser.parse(targetObject).resolve();
    auto didYouMean = answer::nonEmptyString(answer, "did_you_mean");
    std::optional<Dialect> wrongLanguage;
    if (const auto key = answer::nonEmptyString(answer, "wrong_language")) {
      // An unknown dialect key leaves wrongLanguage empty and does not fail the answer.
      wrongLanguage = translationParser.dialects()->dialectForString(*key);
    }
    // sourceObject and targetObject refer into answer, so it may be moved only now that both have
    // been read.
    return std::make_shared<const TextTranslationResult>(
        std::move(source), std::move(target), std::move(didYouMean), std::move(wrongLanguage),
        std::move(answer));
  });
}

MultiTargetTextTranslationResultParser::MultiTargetTextTranslationResultParser(
    std::shared_ptr<DialectProvider> dialects)
    : translationParser(std::move(dialects)) {}

platform::Result<std::shared_ptr<const MultiTargetTextTranslationResult>>
MultiTargetTextTranslationResultParser::parse(const nlohmann::json& answer) const {
  using Out = platform::Result<std::shared_ptr<const MultiTargetTextTranslationResult>>;
  return Out::catching([&]() -> std::shared_ptr<const MultiTargetTextTranslationResult> {
    const auto& sourceObject = answer::requiredObject(answer, "source");
    const auto& targetsObject = answer::requiredObject(answer, "targets");
    if (targetsObject.empty()) throw platform::Error::text("targets must not be empy");
    auto source = translationParser.parse(sourceObject).resolve();
    std::vector<TextTranslation> targets;
    for (const auto& member : targetsObject) {
      if (!member.is_object()) continue;
      auto side = translationParser.parse(member);
      if (side.isSuccess()) targets.push_back(std::move(side).value().value());
    }
    // Skipped members show up as a count mismatch, so one bad target fails the whole answer: of
    // three members with one unreadable, 2 != 3. The target's own error is not passed on.
    if (targets.size() != targetsObject.size()) {
      throw platform::Error::text("targets.count != targetsData.count");
    }
    return std::make_shared<const MultiTargetTextTranslationResult>(std::move(source),
                                                                    std::move(targets), answer);
  });
}

}  // namespace translationkit
