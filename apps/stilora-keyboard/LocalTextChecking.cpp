/*
 * Answers JSON requests for corrections, synonyms and moods over loopback HTTP, using small
 * tables, the spell checker and the synonym provider. start() ties each route to a static answer
 * function, binds a port and serves on a separate thread, which the destructor stops and joins.
 * Each answer function first passes the body through textRequest(); a body it refuses becomes
 * nullopt, which the handler sends as status 400. For corrections, words() splits the text,
 * editsFor() turns words into edits in text order, and answer() applies them. Positions in
 * requests and answers count characters, not bytes. The only members a handler touches are two
 * atomic counters.
 */
#include "apps/stilora-keyboard/LocalTextChecking.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/Synonyms/SynonymProvider.h"
#include "platform/spellcheck/SpellChecker.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

namespace stilorakeyboard {

namespace {

struct Word {
  size_t start = 0;  // characters
  size_t end = 0;
  std::string text;
};

// Runs of letters and apostrophes, counted in characters.
std::vector<Word> words(std::string_view text) {
  // "he don't" gives {0, 2, "he"} and {3, 8, "don't"}: `end` is one past the last character.
  std::vector<Word> out;
  std::optional<Word> current;
  size_t at = 0;
  for (std::string_view character : platform::text::characters(text)) {
    const std::u32string scalars = platform::text::scalars(character);
    const bool letter = !scalars.empty() && platform::text::isLetter(scalars.front());
    // An apostrophe continues a word but cannot begin one, so an opening quote mark stays outside
    // while "don't" stays whole.
    const bool inWord = letter || ((character == "'" || character == "\u2019") && current);
    if (inWord) {
      if (!current) current = Word{at, at, ""};
      current->text += character;
      current->end = at + 1;
    } else if (current) {
      out.push_back(*current);
      current.reset();
    }
    ++at;
  }
  // A word that runs to the end of the text has no following character to close it.
  if (current) out.push_back(*current);
  return out;
}

// Replaces characters start ..< end of the original text, which read `from`, with `to`. Positions
// are never adjusted for earlier edits; answer() does that.
struct Edit {
  size_t start;
  size_t end;
  std::string from;
  std::string to;
  std::string type;
};

// Subject-verb agreement: the pronoun, the verb it does not agree with, and
// the verb it takes.
struct Agreement {
  const char* pronoun;
  const char* verb;
  const char* fix;
};
// Pronouns and verbs must be lower case here, because the text's words are lowered before they are
// compared.
constexpr Agreement kAgreements[] = {
    {"he", "go", "goes"},       {"she", "go", "goes"},       {"it", "go", "goes"},
    {"he", "don't", "doesn't"}, {"she", "don't", "doesn't"}, {"it", "don't", "doesn't"},
    {"he", "have", "has"},      {"she", "have", "has"},      {"it", "have", "has"},
    {"i", "has", "have"},       {"you", "has", "have"},      {"we", "has", "have"},
    {"they", "has", "have"},    {"i", "is", "am"},           {"they", "is", "are"},
    {"we", "is", "are"},        {"he", "are", "is"},         {"she", "are", "is"},
    {"he", "want", "wants"},    {"she", "want", "wants"},    {"he", "like", "likes"},
    {"she", "like", "likes"},   {"they", "was", "were"},     {"we", "was", "were"},
};

std::string spellLanguage(const std::string& dialect) {
  // Only the first two characters count, so "de-AT" checks as German. An empty or unlisted dialect
  // falls back to English.
  const std::string code = dialect.substr(0, 2);
  if (code == "de") return "de";
  if (code == "es") return "es";
  return "en";
}

// Yields at most one edit per word, in text order, so edits never overlap. answer() depends on
// this when it walks the text once.
std::vector<Edit> editsFor(const std::string& text, const std::string& dialect) {
  const std::string language = spellLanguage(dialect);
  const auto found = words(text);
  std::vector<Edit> edits;
  platform::spellcheck::SpellChecker checker;
  for (size_t i = 0; i < found.size(); ++i) {
    const Word& word = found[i];
    if (i > 0 && language == "en") {
      const std::string pronoun = platform::text::lowercased(found[i - 1].text, "en");
      const std::string verb = platform::text::lowercased(word.text, "en");
      bool agreed = false;
      for (const Agreement& pair : kAgreements) {
        if (pronoun != pair.pronoun || verb != pair.verb) continue;
        edits.push_back({word.start, word.end, word.text, pair.fix, "R:VERB:SVA"});
        agreed = true;
        break;
      }
      // An agreement edit settles the word; a spelling edit for the same range as well would
      // insert two replacements.
      if (agreed) continue;
    }
    // The checker measures in UTF-16 units, unlike the edits. Passing it one word at a time, from
    // 0, avoids converting positions within the whole text.
    const platform::spellcheck::Utf16Range whole{0, platform::text::utf16Length(word.text)};
    if (!checker.rangeOfMisspelledWord(word.text, whole, 0, false, language)) continue;
    auto guesses = checker.guessesForWordRange(whole, word.text, language);
    // A rejected word without a guess is left as it stands, since there is nothing to replace it
    // with.
    if (!guesses || guesses->empty()) continue;
    edits.push_back({word.start, word.end, word.text, guesses->front(), "R:SPELL"});
  }
  return edits;
}

// Scores fall by 0.10 per place from 0.95, so the eighth gets 0.25. An eleventh would drop below
// zero.
constexpr int64_t kMaxSynonyms = 8;

// Keyword -> mood; the first keyword of each mood found in the text wins.
struct MoodKeyword {
  const char* keyword;
  const char* emotion;
  double score;
};
constexpr MoodKeyword kMoodKeywords[] = {
    {"happy", "joy", 0.92},   {"glad", "joy", 0.9},       {"love", "love", 0.9},
    {"angry", "anger", 0.88}, {"furious", "anger", 0.95}, {"sad", "sadness", 0.85},
    {"afraid", "fear", 0.83}, {"scared", "fear", 0.8},    {"hope", "anticipation", 0.81},
    {"trust", "trust", 0.78}, {"wow", "surprise", 0.8},   {"gross", "disgust", 0.79},
};

// The request as a JSON object with a valid UTF-8 "text"; null otherwise.
nlohmann::json textRequest(const std::string& body) {
  // With exceptions turned off, malformed JSON gives a discarded value, which fails the object
  // test below like any other non-object.
  auto request = nlohmann::json::parse(body, nullptr, false);
  if (!request.is_object() || !request.contains("text") || !request["text"].is_string() ||
      !platform::text::isValidUtf8(request["text"].get<std::string>()))
    return nullptr;
  return request;
}

}  // namespace

LocalTextChecking::LocalTextChecking() : server_(std::make_unique<httplib::Server>()) {}

LocalTextChecking::~LocalTextChecking() {
  server_->stop();
  // The thread was never launched if start() was not called or could not bind. Destroying a thread
  // that is still joinable would end the program.
  if (thread_.joinable()) thread_.join();
}

std::optional<std::string> LocalTextChecking::answer(const std::string& body) {
  auto request = textRequest(body);
  if (request.is_null()) return std::nullopt;
  const std::string text = request["text"];
  const std::string dialect =
      request.contains("dialect") && request["dialect"].is_string() ? request["dialect"] : "en";
  const auto edits = editsFor(text, dialect);
  // The corrected text and the edits' places in it.
  const auto characters = platform::text::characters(text);
  std::string corrected;
  nlohmann::json out = nlohmann::json::array();
  size_t at = 0;
  // How far the corrected text has moved against the original so far. In "he go", "go" at 3 ..< 5
  // becomes "goes" at 3 ..< 7 and the shift is 2, so a later edit at 6 lands at 8. It is signed
  // because "have" to "has" gives -1.
  int64_t shift = 0;
  for (const Edit& edit : edits) {
    // Copies the unchanged characters before the edit; `at` then jumps past the replaced ones.
    for (; at < edit.start; ++at) corrected += characters[at];
    corrected += edit.to;
    at = edit.end;
    const int64_t toLength = int64_t(platform::text::characterCount(edit.to));
    out.push_back({{"o_start", edit.start},
                   {"o_end", edit.end},
                   {"o_str", edit.from},
                   {"c_start", int64_t(edit.start) + shift},
                   {"c_end", int64_t(edit.start) + shift + toLength},
                   {"c_str", edit.to},
                   {"type", edit.type}});
    shift += toLength - int64_t(edit.end - edit.start);
  }
  // Copies the rest after the last edit, or the whole text when there are no edits.
  for (; at < characters.size(); ++at) corrected += characters[at];
  nlohmann::json response = {
      {"dialect", dialect},
      {"total_time", 0.0},
      {"text", text},
      {"result", {{{"corrected_text", corrected}, {"score", "1.0"}, {"edits", out}}}}};
  return response.dump();
}

std::optional<std::string> LocalTextChecking::synonymsAnswer(const std::string& body) {
  auto request = textRequest(body);
  if (request.is_null() || !request.contains("dialect") || !request["dialect"].is_string())
    return std::nullopt;
  for (const char* bound : {"start", "end"})
    if (!request.contains(bound) || !request[bound].is_number_integer()) return std::nullopt;
  const std::string text = request["text"];
  const auto characters = platform::text::characters(text);
  // Bounds outside the text move to its nearest end, so a negative one cannot turn into a huge
  // index. The answer still echoes the bounds as sent.
  const auto clamp = [&](int64_t at) {
    return size_t(std::clamp<int64_t>(at, 0, int64_t(characters.size())));
  };
  const int64_t start = request["start"], end = request["end"];
  std::string word;
  // In "a happy day", 2 ..< 7 gives "happy". A start at or past the end gives an empty word,
  // answered with an empty result rather than refused.
  for (size_t at = clamp(start); at < clamp(end); ++at) word += characters[at];
  nlohmann::json result = nlohmann::json::array();
  if (!word.empty()) {
    // Its own connection: the provider is not shared between threads.
    stilora::SynonymProvider provider;
    const auto found = provider.fetchSynonyms(platform::text::lowercased(word, "en"), kMaxSynonyms);
    for (size_t i = 0; i < found.size(); ++i)
      result.push_back(
          {{"token", found[i].synonym}, {"score", std::round(95 - 10 * double(i)) / 100}});
  }
  nlohmann::json response = {{"dialect", request["dialect"]},
                             {"text", text},
                             {"total_time", 0.01},
                             {"start", start},
                             {"end", end},
                             {"result", std::move(result)}};
  return response.dump();
}

std::optional<std::string> LocalTextChecking::moodAnswer(const std::string& body) {
  auto request = textRequest(body);
  if (request.is_null()) return std::nullopt;
  std::vector<std::string> lowered;
  for (const Word& word : words(request["text"].get<std::string>()))
    lowered.push_back(platform::text::lowercased(word.text, "en"));
  nlohmann::json result = nlohmann::json::array();
  // The views point at string literals in the table, so they stay valid.
  std::vector<std::string_view> named;
  for (const MoodKeyword& entry : kMoodKeywords) {
    if (std::find(named.begin(), named.end(), entry.emotion) != named.end()) continue;
    // The keyword must begin the word: "hopeful" counts as "hope", but "unhappy" does not count as
    // "happy". Table order decides, so "glad and happy" gives joy 0.92, not 0.9.
    const bool found = std::any_of(lowered.begin(), lowered.end(), [&](const std::string& word) {
      return word.rfind(entry.keyword, 0) == 0;
    });
    if (!found) continue;
    named.push_back(entry.emotion);
    result.push_back({{"emotion", entry.emotion}, {"score", entry.score}});
  }
  // Must come before optimism is added, as the result is never empty after that.
  if (result.empty()) result.push_back({{"emotion", "neutral"}, {"score", 0.75}});
  // Below the bar the keyboard shows, so that it has something to leave out.
  result.push_back({{"emotion", "optimism"}, {"score", 0.3}});
  return nlohmann::json{{"dialect", "multi"}, {"result", std::move(result)}}.dump();
}

// Call at most once per object: assigning to `thread_` while it is running would end the program.
platform::Result<void> LocalTextChecking::start() {
  using Answer = std::optional<std::string> (*)(const std::string&);
  const std::pair<const char*, Answer> routes[] = {{"/autocorrect/v1", &answer},
                                                   {"/contextual_synonyms/v1", &synonymsAnswer},
                                                   {"/detect_mood/v1", &moodAnswer}};
  for (const auto& [path, answering] : routes) {
    server_->Post(path, [this, answering](const httplib::Request& request,
                                          httplib::Response& response) {
      ++active_;
      ++requests_;
      if (auto answered = answering(request.body)) {
        response.set_content(*answered, "application/json");
      } else {
        response.status = 400;
        response.set_content("{\"message\": \"not a request of this route\"}", "application/json");
      }
      // The server sends the response after this handler returns, so busy() can turn false before
      // the client has the answer.
      --active_;
    });
  }
  // Binding here rather than on the thread lets a failure be returned to the caller, and the port
  // is known once start() returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    return platform::Result<void>::failure(
        platform::Error::text("the local text-checking stand-in cannot listen on 127.0.0.1"));
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return platform::Result<void>::success();
}

std::string LocalTextChecking::baseUrl() const {
  // Meaningful only after start() has succeeded; until then the port is 0.
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace stilorakeyboard
