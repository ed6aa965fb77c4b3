/*
 * Answers the host's requests for the synonyms widget. chooseWord() feeds both snapshot and
 * timeline: it looks up the family's limits, draws a word within them and pads its synonyms to the
 * family's count, or logs why it could not and returns the fixed word. The placeholder uses that
 * fixed word without touching the database.
 */
#include "widget/Timelines/SynonymsWidgetProvider.h"

#include <cstdio>
#include <string>

#include "platform/dispatch/Clock.h"
#include "platform/widgets/WidgetHost.h"

namespace widget {

using platform::widgets::WidgetFamily;

SynonymLimits synonymLimits(WidgetFamily family) {
  if (family == WidgetFamily::systemSmall) return {6, 3, 12};
  return {16, 6, 12};
}

// The range 0 to 5 spans the five letters of "house". The six synonyms match the larger limit and
// are not cut for the small widget, whose limit is 3.
Word placeholderWord() {
  // Built whole: assigning the texts one by one trips a false -Wrestrict
  // of GCC 12 at -O3.
  Word word{std::string("house"), std::string("n"), {0, 5}, {}};
  for (const char* synonym : {"apartment", "building", "home", "mansion", "residence", "domicile"})
    word.synonyms.push_back({"house", synonym, "n", 1.0});
  return word;
}

// Keeps the word, so that a filler still belongs to its entry; the empty synonym text is what
// marks it.
Synonym fillerSynonym(const std::string& word) { return {word, "", "", 0.0}; }

SynonymsWidgetProvider::Entry SynonymsWidgetProvider::placeholder(const Context&) const {
  Entry entry;
  entry.date = platform::dispatch::Clock::current().wallNow();
  entry.word = placeholderWord();
  return entry;
}

Word SynonymsWidgetProvider::chooseWord(const Context& in) const {
  const SynonymLimits limits = synonymLimits(in.family);
  std::string reason;
  // The order matters: the null check guards the calls below it, and the pointer() check keeps a
  // missing database from being reported as a lack of short words.
  if (!synonymProvider) {
    reason = "no synonym provider";
  } else if (!synonymProvider->pointer()) {
    reason = "the synonym database is missing or unreadable";
  } else if (auto word = synonymProvider->fetchRandomWord(
                 limits.wordMaxLength, limits.synonymsLimit, limits.synonymMaxLength)) {
    // A small widget with one synonym found gets two fillers, to reach 3. A word without a fitting
    // synonym is kept and gets fillers only.
    while (static_cast<int64_t>(word->synonyms.size()) < limits.synonymsLimit)
      word->synonyms.push_back(fillerSynonym(word->text));
    return std::move(*word);
  } else {
    reason = "no word of at most " + std::to_string(limits.wordMaxLength) + " characters";
  }
  std::fprintf(stderr, "%s: no word (%s); showing the placeholder\n", kSynonymsWidgetKind,
               reason.c_str());
  return placeholderWord();
}

void SynonymsWidgetProvider::getSnapshot(const Intent&, const Context& in,
                                         std::function<void(Entry)> completion) const {
  Entry entry;
  entry.word = chooseWord(in);
  entry.date = platform::dispatch::Clock::current().wallNow();
  completion(std::move(entry));
}

void SynonymsWidgetProvider::getTimeline(
    const Intent& configuration, const Context& in,
    std::function<void(platform::widgets::Timeline<Entry>)> completion) const {
  Entry entry;
  entry.word = chooseWord(in);
  // Read after the draw; the reload date below is counted from it.
  entry.date = platform::dispatch::Clock::current().wallNow();
  const auto reload = nextRefreshDate(entry.date, configuration);
  // When the reload date cannot be computed the request ends without calling the completion.
  if (!reload) return;
  completion({{std::move(entry)}, platform::widgets::TimelineReloadPolicy::after(*reload)});
}

nlohmann::json entrySummary(const SynonymsWidgetEntry& entry) {
  // Created as an array so that a word without synonyms logs [] and not null. Fillers appear in it
  // as empty strings.
  nlohmann::json synonyms = nlohmann::json::array();
  for (const Synonym& s : entry.word.synonyms) synonyms.push_back(s.synonym);
  return {{"date", platform::widgets::isoDate(entry.date)},
          {"word", entry.word.text},
          {"synonyms", std::move(synonyms)}};
}

}  // namespace widget
