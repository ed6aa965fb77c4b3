#pragma once
// The suggestions the toolbar shows now, and the one place where they are
// filtered against the user's words, chosen for automatic completion, split
// into errors and warnings, and kept in step with the host text after a
// replacement was applied.
//
// Threads: `updatePredictions` and `setEmojiPredictions` are called on the
// predictions queue. They filter there and store on the main queue, where
// every list is read, so the lists themselves need no lock; the delegate
// hears of the stored lists on the main queue. Everything else is called on
// the main queue. The word lists are immutable snapshots: replacing one
// publishes a new snapshot, and a reader on either queue keeps the one it
// took.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "StiloraKeyboard/TextEngine/HostTextAccess.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/defaults/Value.h"
#include "platform/dispatch/Clock.h"
#include "platform/host/Lexicon.h"

namespace stilora {

// The automatic-completion setting.
enum class AutocompletionLevel { off = 0, normal = 1, aggressive = 2 };

// The level a stored "settings.stiloraAutocompletionLevel" value stands for:
// 0, 1 and 2 as such, any other integer normal, nothing or a value of another
// kind off.
AutocompletionLevel autocompletionLevel(const std::optional<platform::defaults::Value>& stored);
// The level stored in the current environment's local settings now; off
// before start-up has made the environment.
AutocompletionLevel currentAutocompletionLevel();

class TextReplacementManager;

// The keyboard controller's side. Every call receives the manager.
class TextReplacementManagerDelegate {
 public:
  virtual ~TextReplacementManagerDelegate() = default;
  // On the main queue, after `setEmojiPredictions` stored its list.
  virtual void textReplacementManagerDidUpdateEmojiPredictions(TextReplacementManager& manager) = 0;
  // On the main queue, after new predictions were stored. The prediction bar
  // is to show them after `contentUpdateDelay` seconds, or after its own
  // default delay when that is absent.
  virtual void textReplacementManagerDidUpdatePredictions(
      TextReplacementManager& manager, std::optional<double> contentUpdateDelay) = 0;
  // On the caller's queue, after `updateCorrections` and after `apply`
  // (`pendingCheck` false).
  virtual void textReplacementManagerDidUpdateCorrections(TextReplacementManager& manager,
                                                          bool pendingCheck) = 0;
  // On the caller's queue, after `updatePredictionsCorrection`.
  virtual void textReplacementManagerDidUpdatePredictionsCorrection(
      TextReplacementManager& manager) = 0;
  // After `setSuggestedCorrectionForSelectedText`.
  virtual void textReplacementManagerDidUpdateSuggestedCorrection(
      TextReplacementManager& manager) = 0;
};

// Create with std::make_shared: stores handed to the main queue hold the
// manager weakly.
class TextReplacementManager : public std::enable_shared_from_this<TextReplacementManager> {
 public:
  using Words = std::vector<std::string>;
  using WordsSnapshot = std::shared_ptr<const Words>;
  using Records = std::vector<TextReplacement>;

  // How long the prediction bar waits before it shows the predictions left
  // after an applied replacement.
  static constexpr double appliedReplacementContentUpdateDelay = 0.5;

  TextReplacementManager(Words profanityList, Words abbreviationsList, Words knownWords);
  virtual ~TextReplacementManager() = default;
  TextReplacementManager(const TextReplacementManager&) = delete;
  TextReplacementManager& operator=(const TextReplacementManager&) = delete;

  std::weak_ptr<TextReplacementManagerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<TextReplacementManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The lists, read on the main queue.
  const Records& emojiPredictions() const { return emojiPredictions_; }
  const Records& predictions() const { return predictions_; }
  const Records& corrections() const { return corrections_; }
  const std::optional<TextReplacement>& predictionsCorrection() const {
    return predictionsCorrection_;
  }
  const std::optional<TextReplacement>& suggestedCorrectionForSelectedText() const {
    return suggestedCorrectionForSelectedText_;
  }

  // Replaces the emoji predictions (unfiltered, not compared with the old
  // ones) on the main queue, then tells the delegate there.
  virtual void setEmojiPredictions(Records emojiPredictions);
  // Stores the record, then tells the delegate.
  virtual void setSuggestedCorrectionForSelectedText(std::optional<TextReplacement> correction);

  // The system's text shortcuts, once the system has delivered them.
  const std::optional<platform::host::Lexicon>& lexicon() const { return lexicon_; }
  void setLexicon(std::optional<platform::host::Lexicon> lexicon) { lexicon_ = std::move(lexicon); }

  // The host-text access, set once the controller has made it.
  const std::shared_ptr<HostTextAccess>& scanningTextProxy() const { return scanningTextProxy_; }
  void setScanningTextProxy(std::shared_ptr<HostTextAccess> proxy) {
    scanningTextProxy_ = std::move(proxy);
  }

  // The current keyboard language's word lists, replaced whole.
  WordsSnapshot profanityList() const;
  WordsSnapshot abbrivationsList() const;
  WordsSnapshot knownWords() const;
  void setProfanityList(Words words);
  void setAbbrivationsList(Words words);
  void setKnownWords(Words words);

  // The replacement applied last, its context brought up to date; cleared by
  // the next predictions or corrections.
  const std::optional<TextReplacement>& lastAppliedReplacement() const {
    return lastAppliedReplacement_;
  }
  // When a replacement other than a user interaction was applied last.
  const std::optional<platform::dispatch::Clock::WallTime>& lastAppliedReplacementAt() const {
    return lastAppliedReplacementAt_;
  }

  // Drops the records whose old text is a user-dictionary or known word
  // (ignoring case) and stores the rest on the main queue, clearing the last
  // applied replacement, then tells the delegate there. Absent means none.
  virtual void updatePredictions(std::optional<Records> predictions);

  // The first prediction, when ending the current word may apply it. Absent
  // while the prediction model's configuration is not loaded gives
  // `allowedCharacters` absent; `languageCode` is "en", "de" or "es".
  virtual std::optional<TextReplacement> spacePrediction(
      const std::optional<std::string>& allowedCharacters, std::string_view languageCode) const;

  // The record unless the dictionary filter drops it; absent clears.
  virtual void updatePredictionsCorrection(std::optional<TextReplacement> correction);

  // Filters and stores the corrections, clearing the last applied
  // replacement. `pendingCheck` tells that a server check is on its way.
  virtual void updateCorrections(std::optional<Records> corrections, bool pendingCheck);
  // Drops every correction equal to `correction` (same texts, same bounds);
  // the others keep their order. Tells no one.
  void removeCorrection(const TextReplacement& correction) { std::erase(corrections_, correction); }

  // The corrections, without those a prediction offers already (new texts
  // compared trimmed of spaces and tabs) when `excludingPredictions`, in
  // order of their start (stable) when `sorted`.
  virtual Records correctionsList(bool excludingPredictions, bool sorted) const;
  // The errors: every correction but the server's punctuation corrections.
  virtual Records nonPunctuationCorrections(bool excludingPredictions, bool sorted) const;
  // The warnings: the server's punctuation corrections.
  virtual Records punctuationCorrections(bool excludingPredictions, bool sorted) const;

  // Takes note of `replacement`, just applied in the host text: records the
  // same replacement leave both lists, and the others are moved to where
  // their text now is, or dropped when that cannot be told (see the source).
  virtual void apply(const TextReplacement& replacement);

 private:
  using FoldedWords = std::unordered_set<std::string>;
  struct WordLists {
    WordsSnapshot profanity;
    WordsSnapshot abbreviations;
    WordsSnapshot known;
    std::shared_ptr<const FoldedWords> abbreviationsFolded;
    std::shared_ptr<const FoldedWords> knownFolded;
  };
  WordLists wordLists() const;
  void publishWithFolded(WordsSnapshot WordLists::*list,
                         std::shared_ptr<const FoldedWords> WordLists::*foldedList, Words words);
  // The user dictionary's words, case-folded, made again only when the
  // dictionary publishes a new snapshot.
  std::shared_ptr<const FoldedWords> foldedDictionaryWords() const;
  Records dictionaryFiltered(Records records) const;
  // Runs `store` on the main queue: at once on main, else queued there with
  // the manager held weakly.
  template <typename Store>
  void storeOnMain(Store store);

  std::weak_ptr<TextReplacementManagerDelegate> delegate_;
  Records emojiPredictions_;
  Records predictions_;
  Records corrections_;
  std::optional<TextReplacement> predictionsCorrection_;
  std::optional<TextReplacement> suggestedCorrectionForSelectedText_;
  std::optional<platform::host::Lexicon> lexicon_;
  std::shared_ptr<HostTextAccess> scanningTextProxy_;
  std::optional<TextReplacement> lastAppliedReplacement_;
  std::optional<platform::dispatch::Clock::WallTime> lastAppliedReplacementAt_;

  mutable std::mutex wordListsMutex_;
  WordLists wordLists_;

  struct DictionaryCache {
    std::shared_ptr<const Words> source;
    std::shared_ptr<const FoldedWords> folded;
  };
  mutable std::mutex dictionaryCacheMutex_;
  mutable DictionaryCache dictionaryCache_;
};

}  // namespace stilora
