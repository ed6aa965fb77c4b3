#pragma once

// The keyboard's memory of contextual synonyms: per sentence, per word of it,
// the server's answer. Each word not yet answered costs one request; the
// answers are kept for the keyboard's life.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/Synonyms/ContextualSynonym.h"
#include "StiloraKeyboard/Synonyms/Synonym.h"
#include "StiloraKeyboard/Synonyms/SynonymsAPIClient.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/core/Error.h"

namespace stilora {

// Told on the main thread about the cache's answers and its activity.
class SynonymsCacheDelegate {
 public:
  virtual ~SynonymsCacheDelegate() = default;
  // The number of running requests rose from 0 (true) or fell to 0 (false).
  virtual void synonymsCacheDidChangeActivity(bool isWorking) = 0;
  // An answer for a word of the sentence `text` is stored (or already was);
  // `range` is the sentence's range in the whole text, as the caller gave it.
  virtual void synonymsCacheDidLoadSynonyms(const std::string& text,
                                            const keyboardkit::StringIndexRange& range) = 0;
  virtual void synonymsCacheDidFail(const platform::Error& error) = 0;
};

// Main thread only. Answers come back through the main queue to a cache
// owned by a std::shared_ptr (`make`), held weakly meanwhile: a cache that
// is gone ignores them.
class SynonymsCache : public std::enable_shared_from_this<SynonymsCache> {
  struct Token {};

 public:
  // Keys are whole words: text, tag, range and offline synonyms.
  using WordSynonyms = std::unordered_map<Word, std::vector<ContextualSynonym>>;

  static std::shared_ptr<SynonymsCache> make(std::shared_ptr<SynonymsAPIClient> synonymsAPI);
  SynonymsCache(Token, std::shared_ptr<SynonymsAPIClient> synonymsAPI);
  SynonymsCache(const SynonymsCache&) = delete;
  SynonymsCache& operator=(const SynonymsCache&) = delete;

  std::weak_ptr<SynonymsCacheDelegate> delegate;

  const std::shared_ptr<SynonymsAPIClient>& synonymsAPI() const { return synonymsAPI_; }
  bool isWorking() const { return numberOfActiveRequets_ > 0; }
  int numberOfActiveRequets() const { return numberOfActiveRequets_; }

  // The answers stored for the sentence `text` (compared exactly); empty
  // when there are none.
  WordSynonyms contextualSynonyms(const std::string& text) const;

  // The contextual synonyms of `word`, whose `range` counts UTF-16 units of
  // the sentence `text`. A stored answer tells the delegate at once, inside
  // this call; otherwise one request goes out (a second call while it runs
  // sends another). A range that does not fit the sentence, or splits a
  // code point, is ignored. `range` is only handed back to the delegate.
  void fetchContextualSynonyms(const Word& word, const std::string& text,
                               const keyboardkit::StringIndexRange& range,
                               translationkit::LanguageKey language);

 private:
  void changeActiveRequests(int by);
  void receive(const Word& word, const std::string& text,
               const keyboardkit::StringIndexRange& range,
               platform::Result<SynonymsAPIClient::Response> result);

  std::shared_ptr<SynonymsAPIClient> synonymsAPI_;
  std::unordered_map<std::string, WordSynonyms> cachedContextualSynonyms_;
  int numberOfActiveRequets_ = 0;
};

}  // namespace stilora
