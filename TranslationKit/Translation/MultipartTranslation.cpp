/*
 * Keeps keyed texts with their dialect, and pairs a request's texts with the translations gathered
 * for them. Merging goes through `appendData` into the target, so the first translation of a key
 * stays whatever arrives later; lookup and printing read the same maps.
 */
#include "TranslationKit/Translation/MultipartTranslation.h"

#include <utility>

#include "TranslationKit/Dialects/DialectKey.h"

namespace translationkit {
namespace {

std::string describe(const MultipartTranslation::Texts& texts) {
  if (texts.empty()) return "[:]";
  std::string out = "[";
  bool first = true;
  for (const auto& [key, text] : texts) {
    if (!first) out += ", ";
    first = false;
    out += '"' + key + "\": \"" + text + '"';
  }
  return out + "]";
}

}  // namespace

MultipartTranslation::MultipartTranslation(Texts data, Dialect dialect)
    : dialect_(std::move(dialect)), data_(std::move(data)) {}

void MultipartTranslation::appendData(const Texts& texts) {
  // `try_emplace` leaves a present key alone: {a: x} given {a: y, b: z} becomes {a: x, b: z}.
  for (const auto& [key, text] : texts) data_.try_emplace(key, text);
}

MultipartTranslationResult::MultipartTranslationResult(MultipartTranslation source,
                                                       MultipartTranslation target,
                                                       nlohmann::json data)
    : source_(std::move(source)), target_(std::move(target)), data_(std::move(data)) {}

void MultipartTranslationResult::mergeWithTranslated(
    const MultipartTranslation::Texts& translated) {
  target_.appendData(translated);
}

std::optional<std::string> MultipartTranslationResult::operator[](std::string_view key) const {
  const auto& texts = target_.data();
  // The map's default comparison takes only std::string, so the view is copied into one for the
  // search.
  const auto it = texts.find(std::string(key));
  // A text that is present but empty comes back as an empty string, not as none.
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

std::string MultipartTranslationResult::description() const {
  std::string out(rawValue(source_.dialect().key()));
  out += " -> ";
  out += rawValue(target_.dialect().key());
  out += " : ";
  out += describe(source_.data());
  out += " -> ";
  out += describe(target_.data());
  return out;
}

}  // namespace translationkit
