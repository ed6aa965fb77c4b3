#include "platform/spellcheck/SpellChecker.h"

#include <hunspell.hxx>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/files/Bundle.h"
#include "platform/spellcheck/CompletionIndex.h"
#include "platform/spellcheck/GuessIndex.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Segments.h"
#include "platform/text/Utf16.h"

namespace platform::spellcheck {
namespace {

namespace fs = std::filesystem;

struct LanguageRow {
  std::string_view code;
  std::string_view regional;
};
constexpr std::array<LanguageRow, 3> kLanguages{{
    {"en", "en_US"},
    {"de", "de_DE"},
    {"es", "es_ES"},
}};

const LanguageRow* rowOf(std::string_view language) {
  for (const auto& row : kLanguages) {
    if (language == row.code || language == row.regional) return &row;
  }
  return nullptr;
}

// A Hunspell instance and the lock that serialises every call into it.
struct Instance {
  std::mutex mutex;
  std::unique_ptr<Hunspell> hunspell;
};

// Two instances of one dictionary: the correctness test, asked at every
// keystroke on the main thread, never waits behind a guess (tens of
// milliseconds and more) running on the predictions queue. The guessing one
// is loaded on its first use.
struct LoadedDictionary {
  std::string aff;
  std::string dic;
  Instance checking;
  std::once_flag guessingLoaded;
  Instance guessing;

  bool spell(const std::string& word) {
    std::lock_guard lock(checking.mutex);
    return checking.hunspell->spell(word);
  }
  std::vector<std::string> suggest(const std::string& word) {
    std::call_once(guessingLoaded, [&] {
      guessing.hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    });
    std::lock_guard lock(guessing.mutex);
    return guessing.hunspell->suggest(word);
  }
};

// A value made once per key, however many threads ask at the same time; a
// caller waits only for the key it asked for.
template <typename T>
class OnceMap {
 public:
  template <typename Make>
  std::shared_ptr<T> get(const std::string& key, Make&& make) {
    std::shared_ptr<Slot> slot;
    {
      std::lock_guard lock(mutex_);
      auto& entry = slots_[key];
      if (!entry) entry = std::make_shared<Slot>();
      slot = entry;
    }
    std::call_once(slot->made, [&] { slot->value = make(); });
    return slot->value;
  }

 private:
  struct Slot {
    std::once_flag made;
    std::shared_ptr<T> value;
  };
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Slot>> slots_;
};

// The dictionary last found for a language and the folder it came from, so
// that the common look-up costs a string compare instead of building paths.
struct RecentDictionary {
  std::string folder;
  std::shared_ptr<LoadedDictionary> dictionary;
};

struct Registry {
  std::mutex mutex;  // guards folderOverride, loadCounts and recent
  std::optional<fs::path> folderOverride;
  std::map<std::string, std::size_t, std::less<>> loadCounts;
  std::array<RecentDictionary, kLanguages.size()> recent;
  OnceMap<LoadedDictionary> dictionaries;
  OnceMap<const CompletionIndex> completions;
  OnceMap<const GuessIndex> guesses;
};

// Never destroyed: checkers may be used by threads that outlive static
// destruction order.
Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

std::string_view environmentFolder() {
  if (const char* env = std::getenv("STILORA_HUNSPELL_DIR"); env && *env) return env;
  return "/usr/share/hunspell";
}

std::shared_ptr<LoadedDictionary> loadDictionary(const fs::path& folder, const std::string& name) {
  const fs::path aff = folder / (name + ".aff");
  const fs::path dic = folder / (name + ".dic");
  Registry& r = registry();
  return r.dictionaries.get(dic.string(), [&]() -> std::shared_ptr<LoadedDictionary> {
    std::error_code ec;
    // Hunspell quietly makes an empty dictionary from missing files; a
    // language without files must find nothing instead of flagging everything.
    if (!fs::is_regular_file(aff, ec) || !fs::is_regular_file(dic, ec)) return nullptr;
    auto loaded = std::make_shared<LoadedDictionary>();
    loaded->aff = aff.string();
    loaded->dic = dic.string();
    loaded->checking.hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    std::lock_guard lock(r.mutex);
    ++r.loadCounts[name];
    return loaded;
  });
}

std::shared_ptr<LoadedDictionary> dictionaryFor(std::string_view language) {
  const LanguageRow* row = rowOf(language);
  if (!row) return nullptr;
  const std::size_t index = static_cast<std::size_t>(row - kLanguages.data());
  Registry& r = registry();
  std::string folder;
  {
    std::lock_guard lock(r.mutex);
    std::string_view current =
        r.folderOverride ? std::string_view(r.folderOverride->native()) : environmentFolder();
    const RecentDictionary& recent = r.recent[index];
    if (recent.dictionary && recent.folder == current) return recent.dictionary;
    folder = current;
  }
  auto dictionary = loadDictionary(folder, std::string(row->regional));
  if (dictionary) {
    std::lock_guard lock(r.mutex);
    r.recent[index] = RecentDictionary{folder, dictionary};
  }
  return dictionary;
}

std::shared_ptr<const CompletionIndex> completionIndexFor(std::string_view language) {
  auto folder = languageFolder(language);
  if (!folder) return nullptr;
  // Keyed by bundle and language, so that finding the file happens once and
  // a look-up costs no file-system calls.
  platform::files::Bundle bundle = platform::files::Bundle::main();
  return registry().completions.get(
      bundle.bundlePath().string() + "|" + *folder,
      [&]() -> std::shared_ptr<const CompletionIndex> {
        // The mapped table that the build made from the list, when there.
        if (auto table = bundle.pathForResource(*folder + "/completions", "table"))
          if (auto index = CompletionIndex::open(*table))
            return std::make_shared<const CompletionIndex>(std::move(*index));
        auto path = bundle.pathForResource(*folder + "/completions", "txt");
        if (!path) return nullptr;
        std::ifstream in(*path, std::ios::binary);
        if (!in) return nullptr;
        std::ostringstream contents;
        contents << in.rdbuf();
        return std::make_shared<const CompletionIndex>(CompletionIndex::parse(contents.str()));
      });
}

// The bundle's index was made from the system dictionaries: a dictionary
// folder set at run time guesses with its own dictionary.
std::shared_ptr<const GuessIndex> guessIndexFor(std::string_view language) {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.folderOverride) return nullptr;
  }
  auto folder = languageFolder(language);
  if (!folder) return nullptr;
  platform::files::Bundle bundle = platform::files::Bundle::main();
  return registry().guesses.get(bundle.bundlePath().string() + "|" + *folder,
                                [&]() -> std::shared_ptr<const GuessIndex> {
                                  auto path = bundle.pathForResource(*folder + "/guesses", "index");
                                  return path ? GuessIndex::open(*path) : nullptr;
                                });
}

struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<ByteSpan> byteSpanOf(std::string_view text, Utf16Range range) {
  if (range.end() < range.location) return std::nullopt;  // overflow
  auto begin = platform::text::byteOffsetOfUtf16(text, range.location);
  auto end = platform::text::byteOffsetOfUtf16(text, range.end());
  if (!begin || !end) return std::nullopt;
  return ByteSpan{*begin, *end};
}

bool holdsLetter(std::string_view token) {
  for (char32_t scalar : platform::text::scalars(token)) {
    if (platform::text::isLetter(scalar)) return true;
  }
  return false;
}

bool isAsciiLetters(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

struct Token {
  std::size_t begin = 0;  // byte offsets into the whole text
  std::size_t end = 0;
};

// The word tokens holding a letter of text[span]. A run of ASCII letters is
// one token without asking the word breaker: the common case of checking a
// single word stays cheap.
std::vector<Token> lettersTokens(std::string_view text, ByteSpan span) {
  std::string_view part = text.substr(span.begin, span.end - span.begin);
  if (isAsciiLetters(part)) return {Token{span.begin, span.end}};
  std::vector<Token> tokens;
  for (const auto& r : platform::text::wordTokenRanges(part)) {
    if (holdsLetter(r.of(part))) tokens.push_back({span.begin + r.begin, span.begin + r.end});
  }
  return tokens;
}

}  // namespace

void setDictionaryFolder(std::optional<fs::path> folder) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.folderOverride = std::move(folder);
}

fs::path dictionaryFolder() {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.folderOverride) return *r.folderOverride;
  }
  return fs::path(environmentFolder());
}

std::optional<std::string> dictionaryName(std::string_view language) {
  const LanguageRow* row = rowOf(language);
  if (!row) return std::nullopt;
  return std::string(row->regional);
}

std::optional<std::string> languageFolder(std::string_view language) {
  const LanguageRow* row = rowOf(language);
  if (!row) return std::nullopt;
  return std::string(row->code);
}

std::size_t dictionaryLoadCount(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loadCounts.find(name);
  return it == r.loadCounts.end() ? 0 : it->second;
}

std::vector<std::string> SpellChecker::availableLanguages() {
  std::vector<std::string> codes;
  for (const auto& row : kLanguages) codes.emplace_back(row.code);
  for (const auto& row : kLanguages) codes.emplace_back(row.regional);
  return codes;
}

std::optional<Utf16Range> SpellChecker::rangeOfMisspelledWord(std::string_view text,
                                                              Utf16Range range,
                                                              std::size_t startingAt, bool wrap,
                                                              std::string_view language) const {
  auto span = byteSpanOf(text, range);
  if (!span) return std::nullopt;
  auto dictionary = dictionaryFor(language);
  if (!dictionary) return std::nullopt;

  // Words that begin before `startingAt` are looked at only when wrapping.
  std::size_t startByte = span->begin;
  if (startingAt > range.location) {
    auto at = platform::text::byteOffsetOfUtf16(text, std::min(startingAt, range.end()));
    startByte = at ? *at : span->end;
  }

  const std::vector<Token> tokens = lettersTokens(text, *span);
  auto misspelled = [&](const Token& token) {
    return !dictionary->spell(std::string(text.substr(token.begin, token.end - token.begin)));
  };
  auto rangeOf = [&](const Token& token) {
    std::size_t location = platform::text::utf16OffsetOfByte(text, token.begin);
    std::size_t end = platform::text::utf16OffsetOfByte(text, token.end);
    return Utf16Range{location, end - location};
  };
  for (const Token& token : tokens) {
    if (token.begin >= startByte && misspelled(token)) return rangeOf(token);
  }
  if (wrap) {
    for (const Token& token : tokens) {
      if (token.begin >= startByte) break;
      if (misspelled(token)) return rangeOf(token);
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> SpellChecker::guessesForWordRange(
    Utf16Range range, std::string_view text, std::string_view language) const {
  auto span = byteSpanOf(text, range);
  if (!span) return std::nullopt;
  auto dictionary = dictionaryFor(language);
  if (!dictionary) return std::nullopt;
  const std::string word(text.substr(span->begin, span->end - span->begin));
  if (auto index = guessIndexFor(language)) return index->guesses(word, maximumGuesses);
  return dictionary->suggest(word);
}

std::optional<std::vector<std::string>> hunspellSuggestions(std::string_view word,
                                                            std::string_view language) {
  auto dictionary = dictionaryFor(language);
  if (!dictionary) return std::nullopt;
  return dictionary->suggest(std::string(word));
}

std::optional<std::vector<std::string>> SpellChecker::completionsForPartialWordRange(
    Utf16Range range, std::string_view text, std::string_view language) const {
  auto span = byteSpanOf(text, range);
  if (!span) return std::nullopt;
  auto index = completionIndexFor(language);
  if (!index) return std::nullopt;
  return index->completions(text.substr(span->begin, span->end - span->begin), maximumCompletions);
}

}  // namespace platform::spellcheck
