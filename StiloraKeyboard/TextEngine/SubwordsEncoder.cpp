/*
 * Turns text into the ids of a subword vocabulary and ids back into text, using tables that the
 * constructor builds once. Loading deciphers the file, checks its encoding and hands the text to
 * the constructor. Encoding runs splitTokens, escape and a cover in that order; the covers work
 * with file positions, and idAt turns these into ids at the end. Comparison uses the NFC form of
 * an entry, while output uses its bytes as they stand in the file. Decoding needs only the entry
 * bytes, not the hash table.
 */
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"

#include <algorithm>
#include <map>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/crypto/AesCbc.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Utf8.h"

namespace stilora {
namespace {

using platform::text::CharSet;

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII text is its own NFC form; most pieces are ASCII, and the ICU round
// trip would dominate the cover otherwise.
std::string canonical(std::string_view text) {
  if (isAscii(text)) return std::string(text);
  return platform::text::nfc(text);
}

// The byte length of the newline scalar at `i`, 0 when none starts there:
// U+000A to U+000D, U+0085, U+2028 and U+2029. In valid UTF-8 these byte
// sequences are those scalars and nothing else.
size_t newlineAt(std::string_view text, size_t i) {
  // Where char is signed, a byte such as 0xC2 is negative and would equal none of the constants
  // below without this cast.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  if (byte(i) >= 0x0A && byte(i) <= 0x0D) return 1;
  if (byte(i) == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) return 2;
  if (byte(i) == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 &&
      (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
    return 3;
  return 0;
}

// Calls `each` with every line of `text`, in order.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  size_t start = 0;
  for (size_t i = 0; i < text.size();) {
    if (size_t n = newlineAt(text, i)) {
      each(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  // What follows the last newline is a line too, possibly an empty one, so `each` runs at least
  // once even for an empty text.
  each(text.substr(start));
}

// splitTokens leaves out a single space between words and decode puts it back by this same test;
// if the two judged characters differently, spaces would be lost or added in a round trip.
bool isAlphanumericCharacter(std::string_view character) {
  return CharSet::alphanumerics().contains(character);
}

}  // namespace

std::optional<VocabularyCipherKey> VocabularyCipherKey::fromHex(std::string_view key,
                                                                std::string_view iv) {
  auto keyBytes = platform::crypto::bytesFromHex(key);
  auto ivBytes = platform::crypto::bytesFromHex(iv);
  // Well-formed digits of the wrong length are refused here too: the key needs 64 digits for its
  // 32 bytes, the initialisation vector 32 digits for its 16.
  if (!keyBytes || keyBytes->size() != platform::crypto::kAes256KeyBytes) return std::nullopt;
  if (!ivBytes || ivBytes->size() != platform::crypto::kAesBlockBytes) return std::nullopt;
  return VocabularyCipherKey{std::move(*keyBytes), std::move(*ivBytes)};
}

std::optional<VocabularyCipherKey> VocabularyCipherKey::fromConfiguration(
    const foundationkit::Configuration& configuration) {
  auto key = configuration.text(keyEntry);
  auto iv = configuration.text(ivEntry);
  if (!key || !iv) return std::nullopt;
  return fromHex(*key, *iv);
}

std::shared_ptr<const SubwordsEncoder> SubwordsEncoder::load(const std::filesystem::path& path,
                                                             const VocabularyCipherKey& key) {
  auto plain = platform::crypto::aes256CbcDecryptFile(path, key.key, key.iv);
  if (!plain) return nullptr;
  std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
  // A wrong key can by chance leave padding that looks right, so successful deciphering does not
  // prove the text is readable. The check also has to precede parsing, because the newline scan
  // relies on valid UTF-8.
  if (!platform::text::isValidUtf8(text)) return nullptr;
  return std::make_shared<const SubwordsEncoder>(text);
}

std::shared_ptr<const SubwordsEncoder> SubwordsEncoder::load(const std::filesystem::path& path) {
  auto key = VocabularyCipherKey::fromConfiguration(*foundationkit::Configuration::current());
  if (!key) return nullptr;
  return load(path, *key);
}

// Works in two passes. The first lays the entries end to end and records their ends, lengths and
// NFC forms; the second enters each form in the hash table. They cannot be merged as they stand:
// the table is sized from the final number of entries, and canonicalEntry reads the tables of the
// first pass.
SubwordsEncoder::SubwordsEncoder(std::string_view vocabularyText) {
  // Sized for one entry a line feed up front: a table that grows by doubling
  // holds up to twice its entries, and for a moment both copies.
  const size_t lineFeeds =
      static_cast<size_t>(std::count(vocabularyText.begin(), vocabularyText.end(), '\n'));
  text_.reserve(vocabularyText.size());
  ends_.reserve(lineFeeds + 1);
  characters_.reserve(lineFeeds + 1);
  forEachLine(vocabularyText, [&](std::string_view line) {
    const auto boundaries = platform::text::characterBoundaries(line);
    const size_t count = boundaries.size() - 1;
    if (count < 3) return;
    // The line "the_" with its quotes has 6 characters; the slice from boundaries[1] to
    // boundaries[5] drops the quotes and leaves an entry of 4.
    const std::string_view entry =
        line.substr(boundaries[1], boundaries[count - 1] - boundaries[1]);
    std::string nfc = canonical(entry);
    if (nfc != entry) {
      // ends_.size() is this entry's position only until its end is pushed below. Positions are
      // added in rising order, which the binary search in canonicalEntry depends on.
      recomposedPositions_.push_back(static_cast<uint32_t>(ends_.size()));
      recomposed_.push_back(std::move(nfc));
    }
    text_ += entry;
    // Ends are 32-bit offsets, so the joined entries must stay below 4 GiB.
    ends_.push_back(static_cast<uint32_t>(text_.size()));
    characters_.push_back(static_cast<uint32_t>(count - 2));
    longestEntry_ = std::max(longestEntry_, count - 2);
  });
  text_.shrink_to_fit();
  // At most half full, so that a probe ends soon.
  size_t slotCount = 16;
  while (slotCount < 2 * ends_.size()) slotCount *= 2;
  // The size is a power of two so that masking with slotCount - 1 wraps a probe around the table.
  // 10,000 entries ask for at least 20,000 slots and get 32,768.
  slots_.assign(slotCount, 0);
  for (size_t position = 0; position < ends_.size(); ++position) {
    const std::string_view nfc = canonicalEntry(position);
    for (size_t slot = std::hash<std::string_view>()(nfc) & (slotCount - 1);;
         slot = (slot + 1) & (slotCount - 1)) {
      if (slots_[slot] == 0) {
        // Stored as position + 1, because 0 marks a free slot and position 0 is a real entry.
        slots_[slot] = static_cast<uint32_t>(position + 1);
        break;
      }
      // A later entry with the same form gets no slot, so lookups find the first one. If positions
      // 3 and 7 are equal, 7 goes into equalPositions_ and 3 into equalIds_. Positions arrive in
      // rising order here as well, as idAt's binary search requires.
      if (canonicalEntry(slots_[slot] - 1) == nfc) {
        equalPositions_.push_back(static_cast<uint32_t>(position));
        equalIds_.push_back(idAt(slots_[slot] - 1));
        break;
      }
    }
  }
}

// A position is its own id unless the entry repeats an earlier form; only those exceptions are
// stored, in two parallel vectors searched by position.
int32_t SubwordsEncoder::idAt(size_t position) const {
  auto it = std::lower_bound(equalPositions_.begin(), equalPositions_.end(), position);
  if (it != equalPositions_.end() && *it == position)
    return equalIds_[static_cast<size_t>(it - equalPositions_.begin())];
  return static_cast<int32_t>(position);
}

std::vector<uint32_t> SubwordsEncoder::longestFirst() const {
  std::vector<uint32_t> sorted(ends_.size());
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<uint32_t>(i);
  // Length is counted in characters, the unit in which the covers advance, not in bytes. Stability
  // keeps file order among entries of equal length.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](uint32_t a, uint32_t b) { return characters_[a] > characters_[b]; });
  return sorted;
}

// `id` must be below vocabularySize(); there is no check here. With ends 4 and 7, entry 1 is bytes
// 4 to 7. The view points into text_ and is valid only while the encoder lives.
std::string_view SubwordsEncoder::entry(size_t id) const {
  const size_t begin = id == 0 ? 0 : ends_[id - 1];
  return std::string_view(text_).substr(begin, ends_[id] - begin);
}

std::string_view SubwordsEncoder::canonicalEntry(size_t position) const {
  auto it = std::lower_bound(recomposedPositions_.begin(), recomposedPositions_.end(), position);
  if (it != recomposedPositions_.end() && *it == position)
    return recomposed_[static_cast<size_t>(it - recomposedPositions_.begin())];
  return entry(position);
}

// `nfc` must already be in NFC form, since it is hashed and compared byte for byte. Hash, mask and
// step have to match those of the constructor. Entries are never removed, so reaching a free slot
// proves the form absent, and the half-empty table guarantees that such a slot exists.
std::optional<size_t> SubwordsEncoder::firstWithCanonical(std::string_view nfc) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = std::hash<std::string_view>()(nfc) & mask; slots_[slot] != 0;
       slot = (slot + 1) & mask) {
    if (canonicalEntry(slots_[slot] - 1) == nfc) return slots_[slot] - 1;
  }
  return std::nullopt;
}

std::vector<std::string> SubwordsEncoder::vocabulary() const {
  std::vector<std::string> out;
  out.reserve(ends_.size());
  for (size_t i = 0; i < ends_.size(); ++i) out.emplace_back(entry(i));
  return out;
}

std::vector<std::string> SubwordsEncoder::sortedVocabulary() const {
  std::vector<std::string> out;
  out.reserve(ends_.size());
  for (uint32_t i : longestFirst()) out.emplace_back(entry(i));
  return out;
}

std::optional<int32_t> SubwordsEncoder::idOf(std::string_view text) const {
  auto position = firstWithCanonical(canonical(text));
  if (!position) return std::nullopt;
  return idAt(*position);
}

// Cuts wherever alphanumeric characters meet others. "the cat, ok" gives "the", "cat", ", ", "ok"
// and the end marker: the lone space after "the" is dropped, while ", " is kept whole because it
// is more than a space.
std::vector<std::string> SubwordsEncoder::splitTokens(std::string_view text) {
  std::vector<std::string> pieces;
  const auto characters = platform::text::characters(text);
  if (!characters.empty()) {
    std::vector<bool> alphanumeric(characters.size());
    for (size_t i = 0; i < characters.size(); ++i)
      alphanumeric[i] = isAlphanumericCharacter(characters[i]);
    size_t start = 0;
    const auto pieceFrom = [&](size_t from, size_t to) {
      // The characters are views into `text` lying one after another, so the bytes from the first
      // to the end of the last form the piece.
      const char* begin = characters[from].data();
      const char* end = characters[to - 1].data() + characters[to - 1].size();
      return std::string(begin, end);
    };
    for (size_t i = 1; i < characters.size(); ++i) {
      if (alphanumeric[i - 1] == alphanumeric[i]) continue;
      std::string piece = pieceFrom(start, i);
      // One space between two words is implied by the decoder; a space
      // that leads the text is kept.
      if (!(piece == " " && start != 0)) pieces.push_back(std::move(piece));
      start = i;
    }
    // The last piece skips the test for a lone space, so a single space that ends the text is
    // kept.
    pieces.push_back(pieceFrom(start, characters.size()));
  }
  // Added for an empty text too. It is escaped and covered like any other piece, so it yields ids
  // only as far as the vocabulary has entries for it.
  pieces.emplace_back(endOfSequence);
  return pieces;
}

std::string SubwordsEncoder::escape(std::string_view piece) {
  std::string out;
  out.reserve(piece.size() + 2);
  for (char c : piece) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '_') {
      out += "\\u";
    } else {
      out += c;
    }
  }
  out += wordEndMarker;
  return out;
}

// Greedy, without backtracking: at each position the longest matching entry is taken, even if a
// shorter one would let more of the rest be covered. With only "th" and "e_" as entries, "the_"
// tries two characters at 0 and takes "th", then takes "e_" at 2.
std::vector<size_t> SubwordsEncoder::coverIndexed(std::string_view piece) const {
  std::vector<size_t> out;
  const auto boundaries = platform::text::characterBoundaries(piece);
  const size_t count = boundaries.size() - 1;
  size_t position = 0;
  while (position < count) {
    // No entry is longer than longestEntry_, so longer prefixes need no lookup, and the cap on
    // what remains keeps the index into `boundaries` in range. An empty vocabulary makes this 0,
    // and every character is dropped.
    const size_t longest = std::min(longestEntry_, count - position);
    bool found = false;
    for (size_t length = longest; length > 0 && !found; --length) {
      std::string_view prefix =
          piece.substr(boundaries[position], boundaries[position + length] - boundaries[position]);
      auto first = firstWithCanonical(canonical(prefix));
      // coverLinear compares an entry only with a prefix of the entry's own character count; this
      // test holds the indexed search to the same rule.
      if (!first || characters_[*first] != length) continue;
      out.push_back(*first);
      position += length;
      found = true;
    }
    // A character that starts no entry is dropped.
    if (!found) ++position;
  }
  return out;
}

// `sorted` must come from longestFirst(): the scan stops at the first match, which is the longest
// only in that order.
std::vector<size_t> SubwordsEncoder::coverLinear(std::string_view piece,
                                                 const std::vector<uint32_t>& sorted) const {
  std::vector<size_t> out;
  const auto boundaries = platform::text::characterBoundaries(piece);
  const size_t count = boundaries.size() - 1;
  size_t position = 0;
  while (position < count) {
    const size_t remaining = count - position;
    // Prefixes by length in characters, filled on first use, so each length is normalised at most
    // once per position however many entries share it. The remaining length itself is a valid
    // index, hence the + 1.
    std::vector<std::optional<std::string>> prefixes(remaining + 1);
    bool found = false;
    for (uint32_t index : sorted) {
      const size_t characters = characters_[index];
      if (characters > remaining) continue;
      auto& prefix = prefixes[characters];
      if (!prefix)
        prefix = canonical(piece.substr(boundaries[position],
                                        boundaries[position + characters] - boundaries[position]));
      if (canonicalEntry(index) != *prefix) continue;
      out.push_back(index);
      position += characters;
      found = true;
      break;
    }
    if (!found) ++position;
  }
  return out;
}

std::vector<std::string> SubwordsEncoder::subwords(std::string_view escapedPiece) const {
  std::vector<std::string> out;
  for (size_t index : coverIndexed(escapedPiece)) out.emplace_back(entry(index));
  return out;
}

std::vector<int32_t> SubwordsEncoder::encodeWith(std::string_view text, Cover how) const {
  std::vector<int32_t> ids;
  // The reference scan walks the entries longest first.
  const std::vector<uint32_t> sorted =
      how == Cover::linear ? longestFirst() : std::vector<uint32_t>();
  // A piece that recurs in the text is covered once per call. The map is local, so encoding leaves
  // the encoder unchanged and needs no lock.
  std::map<std::string, std::vector<size_t>, std::less<>> covers;
  for (const std::string& piece : splitTokens(text)) {
    std::string escaped = escape(piece);
    auto it = covers.find(escaped);
    if (it == covers.end()) {
      auto cover = how == Cover::indexed ? coverIndexed(escaped) : coverLinear(escaped, sorted);
      it = covers.emplace(std::move(escaped), std::move(cover)).first;
    }
    for (size_t index : it->second) ids.push_back(idAt(index));
  }
  return ids;
}

std::vector<int32_t> SubwordsEncoder::encode(std::string_view text) const {
  return encodeWith(text, Cover::indexed);
}

std::vector<int32_t> SubwordsEncoder::encodeByLinearScan(std::string_view text) const {
  return encodeWith(text, Cover::linear);
}

std::string SubwordsEncoder::decode(std::span<const int32_t> tokenIds) const {
  // Widening keeps the sign, so a negative id is still recognised and skipped by the overload that
  // does the work.
  std::vector<int64_t> wide(tokenIds.begin(), tokenIds.end());
  return decode(std::span<const int64_t>(wide));
}

// First joins entries into words, then words into text. The entries "th", "e_" and "cat_" give the
// words "the" and "cat", and since "e" and "c" are both alphanumeric the result is "the cat".
std::string SubwordsEncoder::decode(std::span<const int64_t> tokenIds) const {
  std::vector<std::string> words;
  std::string current;
  for (int64_t id : tokenIds) {
    // An id outside the vocabulary is skipped without ending the word being built. The negative
    // test comes first because the cast would turn a negative id into a huge one.
    if (id < 0 || static_cast<uint64_t>(id) >= ends_.size()) continue;
    const std::string_view piece = entry(static_cast<size_t>(id));
    if (piece.ends_with(wordEndMarker)) {
      current += piece.substr(0, piece.size() - wordEndMarker.size());
      // An entry that is only the marker adds no text but still finishes the word, which may then
      // be empty.
      words.push_back(std::move(current));
      current.clear();
    } else {
      current += piece;
    }
  }
  // Entries after the last word end belong to no finished word.
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // Empty words have no first or last character to look at, so the lookups below depend on this
    // test.
    if (i > 0 && !words[i - 1].empty() && !words[i].empty()) {
      const std::string& previous = words[i - 1];
      const auto lastStart = platform::text::trailingCharacterBoundaries(previous, 1).back();
      const auto last = std::string_view(previous).substr(lastStart);
      const auto first = *platform::text::characterAt(words[i], 0);
      if (isAlphanumericCharacter(last) && isAlphanumericCharacter(first)) out += ' ';
    }
    out += words[i];
  }
  // Removes one marker, and only at the very end; one further in stays in the text. Its "<" is not
  // alphanumeric, so the join put no space before it that would now be left over.
  if (out.ends_with(endOfSequence)) out.resize(out.size() - endOfSequence.size());
  return out;
}

}  // namespace stilora
