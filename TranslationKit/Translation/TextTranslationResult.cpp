/*
 * Stores finished translation results and renders them as one-line descriptions for diagnostics.
 * Both description methods put the dialect keys first and the texts after the colon; the version
 * with several targets collects keys and texts into two parallel lists and formats each as a
 * bracketed, quoted list.
 */
#include "TranslationKit/Translation/TextTranslationResult.h"

#include <string_view>
#include <utility>

#include "TranslationKit/Dialects/DialectKey.h"

namespace translationkit {
namespace {

// The separator goes before each item but the first, so an empty list gives [] and two items give
// ["de", "fr-FR"].
std::string quotedList(const std::vector<std::string_view>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += items[i];
    out += '"';
  }
  return out + "]";
}

}  // namespace

TextTranslationResult::TextTranslationResult(TextTranslation source, TextTranslation target,
                                             std::optional<std::string> didYouMean,
                                             std::optional<Dialect> wrongLanguage,
                                             nlohmann::json data)
    : source_(std::move(source)),
      target_(std::move(target)),
      data_(std::move(data)),
      didYouMean_(std::move(didYouMean)),
      wrongLanguage_(std::move(wrongLanguage)) {}

// Texts are inserted unchanged, so one that itself contains an arrow looks like part of the
// format, and an empty one leaves just the separators.
std::string TextTranslationResult::description() const {
  std::string out(rawValue(source_.dialect().key()));
  out += " -> ";
  out += rawValue(target_.dialect().key());
  out += " : ";
  out += source_.text();
  out += " -> ";
  out += target_.text();
  return out;
}

MultiTargetTextTranslationResult::MultiTargetTextTranslationResult(
    TextTranslation source, std::vector<TextTranslation> targets, nlohmann::json data)
    : source_(std::move(source)), targets_(std::move(targets)), data_(std::move(data)) {}

std::string MultiTargetTextTranslationResult::description() const {
  std::vector<std::string_view> keys;
  std::vector<std::string_view> texts;
  // The loop must bind by reference: texts holds views into the strings of targets_, and a copied
  // target would be gone before quotedList reads them. Both lists keep the order of targets_, so
  // the first key belongs to the first text.
  for (const auto& target : targets_) {
    keys.push_back(rawValue(target.dialect().key()));
    texts.push_back(target.text());
  }
  std::string out(rawValue(source_.dialect().key()));
  out += " -> ";
  out += quotedList(keys);
  out += " : ";
  out += source_.text();
  out += " -> ";
  out += quotedList(texts);
  return out;
}

}  // namespace translationkit
