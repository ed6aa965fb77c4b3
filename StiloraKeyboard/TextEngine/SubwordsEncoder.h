#pragma once
// The subword vocabulary of one on-device model: text to the model's 32-bit
// token ids and back.
//
// Encoding splits the text into words and separators, escapes every piece
// (a backslash doubled, "_" as backslash + "u"), marks its end with "_" and
// covers it greedily with the longest vocabulary entries, ties going to the
// earlier entry of the file. Entries compare by canonical equivalence. A
// character that no entry covers is dropped. Decoding concatenates entries,
// cuts words after entries that end in "_" and rejoins words with one space
// where two alphanumeric characters meet; it unescapes nothing.
//
// Immutable after construction: one encoder may be shared by any threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundationkit {
class Configuration;
}

namespace stilora {

// The key and initialisation vector that encipher every vocabulary file
// (AES-256-CBC, PKCS#7). They are deployment settings, never logged.
struct VocabularyCipherKey {
  static constexpr std::string_view keyEntry = "models.vocabularyKey";
  static constexpr std::string_view ivEntry = "models.vocabularyIV";

  std::vector<uint8_t> key;  // 32 bytes
  std::vector<uint8_t> iv;   // 16 bytes

  // Both entries as "0x" + 64 and "0x" + 32 hexadecimal digits; absent when
  // either is missing or malformed.
  static std::optional<VocabularyCipherKey> fromConfiguration(
      const foundationkit::Configuration& configuration);
  static std::optional<VocabularyCipherKey> fromHex(std::string_view key, std::string_view iv);

  friend bool operator==(const VocabularyCipherKey&, const VocabularyCipherKey&) = default;
};

class SubwordsEncoder {
 public:
  static constexpr std::string_view endOfSequence = "<EOS>";
  static constexpr std::string_view wordEndMarker = "_";

  // Reads, deciphers and parses a vocabulary file. Absent when the file
  // cannot be read, cannot be deciphered with `key` (wrong key material, bad
  // padding) or is not UTF-8. Nothing is logged.
  static std::shared_ptr<const SubwordsEncoder> load(const std::filesystem::path& path,
                                                     const VocabularyCipherKey& key);
  // The same with the key of the configuration in force; absent without one.
  static std::shared_ptr<const SubwordsEncoder> load(const std::filesystem::path& path);

  // One entry per line (lines split at every newline scalar); the first and
  // last character of a line enclose the entry, so lines of fewer than three
  // characters give none.
  explicit SubwordsEncoder(std::string_view vocabularyText);

  std::vector<int32_t> encode(std::string_view text) const;
  // The same ids through the linear scan of the sorted vocabulary, the
  // reference the indexed cover is checked and measured against.
  std::vector<int32_t> encodeByLinearScan(std::string_view text) const;
  std::string decode(std::span<const int64_t> tokenIds) const;
  std::string decode(std::span<const int32_t> tokenIds) const;

  // The pieces of `text`, the last one always "<EOS>".
  static std::vector<std::string> splitTokens(std::string_view text);
  // A piece with backslashes doubled, "_" written as backslash + "u", and the
  // word-end marker appended.
  static std::string escape(std::string_view piece);
  // The entries that cover one escaped piece, longest first.
  std::vector<std::string> subwords(std::string_view escapedPiece) const;

  // The entries in file order.
  std::vector<std::string> vocabulary() const;
  size_t vocabularySize() const { return ends_.size(); }
  // The entry at position `id` of the file.
  std::string_view entry(size_t id) const;
  // The entries by length in characters, longest first, file order among
  // equals.
  std::vector<std::string> sortedVocabulary() const;
  // The id of an entry: the first position of a canonically equal one.
  std::optional<int32_t> idOf(std::string_view entry) const;

 private:
  enum class Cover { indexed, linear };
  std::vector<int32_t> encodeWith(std::string_view text, Cover how) const;
  // Positions (file order) of the cover of one escaped piece.
  std::vector<size_t> coverIndexed(std::string_view escapedPiece) const;
  std::vector<size_t> coverLinear(std::string_view escapedPiece,
                                  const std::vector<uint32_t>& longestFirst) const;
  // Positions, longest first (stable).
  std::vector<uint32_t> longestFirst() const;
  // The id of the entry at `position`.
  int32_t idAt(size_t position) const;
  // The NFC form of the entry at `position`.
  std::string_view canonicalEntry(size_t position) const;
  // The position of the first entry whose NFC form is `canonicalText`.
  std::optional<size_t> firstWithCanonical(std::string_view canonicalText) const;

  // A vocabulary has tens of thousands of entries and every model holds one:
  // the entries lie end to end in one text with flat tables beside them,
  // about 16 bytes an entry instead of a string, a map node and an index
  // entry each.
  std::string text_;
  // Where each entry ends in text_; it begins where the one before ends.
  std::vector<uint32_t> ends_;
  // The NFC forms of the few entries that are not their own, by position.
  std::vector<uint32_t> recomposedPositions_;
  std::vector<std::string> recomposed_;
  std::vector<uint32_t> characters_;
  // The few entries canonically equal to an earlier one, by position, and
  // the id they share with it.
  std::vector<uint32_t> equalPositions_;
  std::vector<int32_t> equalIds_;
  // Open addressing over the NFC forms: position + 1 of the first entry of
  // each form, 0 for a free slot.
  std::vector<uint32_t> slots_;
  size_t longestEntry_ = 0;
};

}  // namespace stilora
