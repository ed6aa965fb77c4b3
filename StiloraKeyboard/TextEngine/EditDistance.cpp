/*
 * Measures how many edits separate two words and finds the entry of a word list closest to the
 * typed one. Both words are split into normalized characters and numbered from one shared id map,
 * and the table in distance works on those numbers. nearestWord filters the candidates before it
 * runs that table on the rest. The context overloads fetch the current word and forward to the
 * plain ones, and userDictionaryCorrection feeds the store's words into the search and turns a hit
 * into a TextReplacement.
 */
#include "StiloraKeyboard/TextEngine/EditDistance.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"

namespace stilora {
namespace {

// The characters of a word, each in NFC so that canonically equivalent
// characters compare equal as strings.
std::vector<std::string> normalizedCharacters(std::string_view text) {
  std::vector<std::string> out;
  // Splitting comes before normalizing, so the size of the result is the character count that
  // nearestWord compares as the word's length.
  for (std::string_view character : platform::text::characters(text)) {
    out.push_back(platform::text::nfc(character));
  }
  return out;
}

// Characters numbered so that the table compares integers.
struct Interned {
  std::vector<int> a;
  std::vector<int> b;
  int alphabetSize = 0;
};

Interned intern(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  Interned out;
  std::unordered_map<std::string, int> ids;
  auto id = [&](const std::string& character) {
    // The size is read before the insertion, so new characters get 0, 1, 2 and so on without gaps,
    // and distance can index an array by id. For "ca" and "abc" the ids are c=0, a=1, b=2, giving
    // {0,1}, {1,2,0} and alphabetSize 3.
    auto [it, inserted] = ids.emplace(character, static_cast<int>(ids.size()));
    return it->second;
  };
  for (const auto& c : a) out.a.push_back(id(c));
  for (const auto& c : b) out.b.push_back(id(c));
  out.alphabetSize = static_cast<int>(ids.size());
  return out;
}

int distance(const std::vector<int>& a, const std::vector<int>& b, int alphabetSize) {
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  if (m == 0) return static_cast<int>(n);
  if (n == 0) return static_cast<int>(m);
  const int infinity = std::numeric_limits<int>::max();
  const std::size_t columns = n + 2;
  // Cell (i + 1, j + 1) holds the distance between the first i characters of a and the first j of
  // b. Row 0 and column 0 keep infinity and must stay unread, because adding a cost to it would
  // overflow int.
  std::vector<int> h((m + 2) * columns, infinity);
  auto at = [&](std::size_t i, std::size_t j) -> int& { return h[i * columns + j]; };
  for (std::size_t i = 0; i <= m; ++i) at(i + 1, 1) = static_cast<int>(i);
  for (std::size_t j = 0; j <= n; ++j) at(1, j + 1) = static_cast<int>(j);
  // The last row (1-based, 0 for none) in which each character occurred.
  std::vector<std::size_t> last(static_cast<std::size_t>(alphabetSize), 0);
  for (std::size_t i = 1; i <= m; ++i) {
    std::size_t db = 0;
    for (std::size_t j = 1; j <= n; ++j) {
      const std::size_t k = last[static_cast<std::size_t>(b[j - 1])];
      // Taken before a match updates db, so l is a column strictly left of j and j - l - 1 cannot
      // wrap below zero.
      const std::size_t l = db;
      int cost = 1;
      if (a[i - 1] == b[j - 1]) {
        cost = 0;
        db = j;
      }
      int best = std::min({at(i, j) + cost, at(i + 1, j) + 1, at(i, j + 1) + 1});
      if (k >= 1 && l >= 1) {
        // Swaps a[k-1] with a[i-1], deleting what lies between them in a and inserting what lies
        // between their partners in b. For "ca" and "abc" at i=2, j=3, k and l are both 1, so the
        // cost is 0 + (0 + 1 + 1) = 2.
        best = std::min(best, at(k, l) + static_cast<int>((i - k - 1) + 1 + (j - l - 1)));
      }
      at(i + 1, j + 1) = best;
    }
    // Recorded only after the row is finished, which keeps k below i for the subtraction above.
    last[static_cast<std::size_t>(a[i - 1])] = i;
  }
  return at(m + 1, n + 1);
}

platform::Result<NearestWord> noWords() {
  return platform::Result<NearestWord>::failure(platform::Error::from(CalculateEditDistancesError{
      CalculateEditDistancesError::Code::noWordsFoundWithinGivenThreshold}));
}

}  // namespace

platform::Result<int> levenshteinDistance(std::string_view a, std::string_view b) {
  Interned interned = intern(normalizedCharacters(a), normalizedCharacters(b));
  return platform::Result<int>::success(distance(interned.a, interned.b, interned.alphabetSize));
}

int editDistanceThreshold(std::size_t length) {
  if (length <= 2) return 0;
  if (length <= 4) return 1;
  if (length <= 10) return 2;
  return 3;
}

platform::Result<NearestWord> nearestWord(const std::optional<std::string>& currentWord,
                                          const std::vector<std::string>& words, int threshold) {
  // Checked before the threshold, so a context without a word reports invalidCurrentWord even
  // though its threshold is 0.
  if (!currentWord) {
    return platform::Result<NearestWord>::failure(platform::Error::from(
        CalculateEditDistancesError{CalculateEditDistancesError::Code::invalidCurrentWord}));
  }
  if (threshold < 1) return noWords();

  const std::vector<std::string> typed = normalizedCharacters(*currentWord);
  const std::string typedFirst = typed.empty() ? std::string() : typed.front();
  std::optional<NearestWord> best;
  std::vector<std::string_view> measured;  // a word listed twice is measured once
  for (const std::string& word : words) {
    // The pre-filter looks only at the first character and the length, so
    // most words are dismissed without building their character list.
    auto first = platform::text::characterAt(word, 0);
    std::string wordFirst = first ? platform::text::nfc(*first) : std::string();
    if (wordFirst != typedFirst) continue;
    std::vector<std::string> characters = normalizedCharacters(word);
    const std::size_t length = characters.size();
    // The larger length is the minuend because the sizes are unsigned. The limit of one holds
    // whatever the threshold is.
    if ((length > typed.size() ? length - typed.size() : typed.size() - length) > 1) continue;
    if (std::find(measured.begin(), measured.end(), word) != measured.end()) continue;
    // Stores a view into words, which outlives this local list.
    measured.push_back(word);
    Interned interned = intern(typed, characters);
    int d = distance(interned.a, interned.b, interned.alphabetSize);
    // The strict comparison keeps the earlier word on a tie.
    if (!best || d < best->distance) best = NearestWord{word, d};
  }
  if (!best || best->distance > threshold) return noWords();
  return platform::Result<NearestWord>::success(*best);
}

int editDistanceThreshold(const TextEngineContext& context) {
  auto word = context.currentWord(context.predictionAllowedCharacters());
  if (!word) return 0;
  return editDistanceThreshold(platform::text::characterCount(word->word));
}

platform::Result<NearestWord> nearestWord(const TextEngineContext& context,
                                          const std::vector<std::string>& words, int threshold) {
  auto word = context.currentWord(context.predictionAllowedCharacters());
  return nearestWord(word ? std::optional<std::string>(word->word) : std::nullopt, words,
                     threshold);
}

std::optional<TextReplacement> userDictionaryCorrection(
    const TextEngineContext& context, const UserDictionaryStore& store,
    const std::optional<std::string>& word, const std::optional<Range<CharacterPosition>>& range) {
  const UserDictionaryStore::Snapshot words = store.dictionaryWords();
  auto nearest = nearestWord(context, *words, editDistanceThreshold(context));
  // The caller's word and range do not influence the search; they are only needed to fill the
  // record.
  if (nearest.isFailure() || !word || !range) return std::nullopt;
  return TextReplacement(*range, TextReplacementAnchor::relativeToCursor, *word,
                         nearest.successValue().word, TextReplacementType::userDictionaryEntry(),
                         0.5f);
}

std::optional<TextReplacement> userDictionaryCorrection(
    const TextEngineContext& context, const std::optional<std::string>& word,
    const std::optional<Range<CharacterPosition>>& range) {
  auto environment = sharedappkit::Environment::current();
  return userDictionaryCorrection(context, *userDictionaryStore(*environment), word, range);
}

}  // namespace stilora
