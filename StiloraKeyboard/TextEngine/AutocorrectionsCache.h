#pragma once

// Server checking, sentence by sentence: each sentence that has no answer yet
// is sent once, its answer is kept under the sentence's text, and the kept
// answers become suggestions wherever the sentences stand in a later text.
//
// A main-thread object: every operation is called on main, and every answer
// is brought to main before it touches the cache, the delegate or a
// completion.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FoundationKit/Settings/SharedSettings.h"
#include "StiloraKeyboard/TextEngine/AutocorrectionAPIClient.h"
#include "StiloraKeyboard/TextEngine/Autocorrections.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/DialectProvider.h"
#include "platform/core/Error.h"

namespace stilora {

// The dialect sentences are checked in: the keyboard language stored for this
// product in the shared settings ("en" when none is), made a dialect by
// `dialects`, "en-US" when it names none.
translationkit::DialectKey requestDialect(const foundationkit::SharedSettings& shared,
                                          translationkit::DialectProvider& dialects);

// `requestDialect` over the current environment's shared settings and
// dialect data source. Main thread.
translationkit::DialectKey environmentDialect();

class AutocorrectionsCacheDelegate {
 public:
  virtual ~AutocorrectionsCacheDelegate() = default;
  // True when server checking starts, false when it ends.
  virtual void autocorrectionsCacheDidChangeLoading(bool loading) = 0;
  // An answer was stored: the suggestions of the whole text may have changed.
  virtual void autocorrectionsCacheDidUpdateCorrections() = 0;
  // A request failed (transport, status, missing or undecodable body). The
  // URL-loading code of a device without a connection is -1009.
  virtual void autocorrectionsCacheDidFail(const platform::Error& error) = 0;
};

class AutocorrectionsCache {
 public:
  // The dialect a request is checked in; read anew for every sentence.
  using DialectChooser = std::function<translationkit::DialectKey()>;
  using Completion = std::function<void(std::vector<TextReplacement>)>;

  // Sentences are checked in `environmentDialect()`, read anew for each.
  explicit AutocorrectionsCache(std::shared_ptr<AutocorrectionAPIClient> autocorrectionAPI);
  AutocorrectionsCache(std::shared_ptr<AutocorrectionAPIClient> autocorrectionAPI,
                       DialectChooser chooseDialect);
  ~AutocorrectionsCache();
  AutocorrectionsCache(const AutocorrectionsCache&) = delete;
  AutocorrectionsCache& operator=(const AutocorrectionsCache&) = delete;

  std::weak_ptr<AutocorrectionsCacheDelegate> delegate;

  const std::shared_ptr<AutocorrectionAPIClient>& autocorrectionAPI() const {
    return autocorrectionAPI_;
  }
  // The stored answers, keyed by the exact text of the sentence sent, each
  // placed at 0. Answers are never removed; a newer one replaces the older.
  const std::unordered_map<std::string, Autocorrections>& cachedCorrections() const {
    return cachedCorrections_;
  }
  // Requests started by `fetchAutocorrections` whose answer is not handled
  // yet. (The name is spelled as the system spells it.)
  int64_t numberOfActiveRequets() const { return numberOfActiveRequets_; }

  // Sends every sentence of `text` that has no stored answer; with `filter`
  // set, a single word of up to 10 characters is not sent. Returns the number
  // of requests started. A sentence still in flight is sent again.
  int64_t fetchAutocorrections(std::string_view text, bool filter);

  // Sends one text. With a completion (the live check) the answer is handed
  // to it, exactly once (an empty list on failure or an empty answer), and
  // the loading state is left alone; without one the active-request count
  // goes down when the answer has been handled. `content`, the text the
  // sentence came from, is accepted for callers' sake: whether a space is
  // missing after a sentence is decided where it is placed
  // (`textReplacements(for:)`), since that text may have changed since.
  void requestAutocorrections(const std::string& text, translationkit::DialectKey dialect,
                              const std::optional<std::string>& content,
                              std::optional<TextReplacementAnchor> anchor,
                              Completion completion = nullptr);

  // The stored answers' records for every sentence of `text` that has one,
  // placed where the sentence stands now, sentence after sentence, with
  // `text` as their context. After a sentence that runs straight into the
  // next text ("Hello!How"), a record inserting the missing space follows
  // its own records.
  std::vector<TextReplacement> textReplacements(std::string_view text,
                                                TextReplacementAnchor anchor) const;

 private:
  void handle(const std::string& sentence, std::optional<TextReplacementAnchor> anchor,
              const Completion& completion,
              const platform::Result<AutocorrectionAPIClient::Response>& answer);
  void setNumberOfActiveRequets(int64_t value);
  void notifyLoading(bool loading) const;

  std::shared_ptr<AutocorrectionAPIClient> autocorrectionAPI_;
  DialectChooser chooseDialect_;
  std::unordered_map<std::string, Autocorrections> cachedCorrections_;
  int64_t numberOfActiveRequets_ = 0;
  // Answers hold this weakly, so one that arrives after the cache is gone
  // touches nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace stilora
