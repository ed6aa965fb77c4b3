#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/CoreData/CoreDataStack.h"
#include "SharedAppKit/Transcripts/TranscriptModel.h"
#include "TranslationKit/Translation/TextTranslation.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/objectstore/ObjectId.h"

namespace sharedappkit {

// Records conversations as they happen: start a transcript with its
// participants, add each utterance with its translations, finish it. Every
// operation works on the stack's main context on the main thread; called
// from another thread it waits for main.
//
// Each operation saves before it returns. A completion is called once: with
// the first error, after the operation's unsaved changes were rolled back
// (so an error means nothing was stored), or with the outcome of the save.
class TranscriptsStore {
 public:
  using ObjectId = platform::objectstore::ObjectId;
  using StoreType = foundationkit::CoreDataStack::StoreType;
  using IdCompletion = std::function<void(const platform::Result<ObjectId>&)>;
  using FinishCompletion = std::function<void(const std::optional<platform::Error>&)>;

  // A participant is identified by `userID` alone: the same id in two
  // transcripts is one stored participant, renamed to the latest name.
  struct ParticipantInfo {
    std::string name;
    std::string userID;
  };

  static constexpr const char* storeName = "transcripts.store";

  // Loads "transcripts.store" (in the app group's container, or in
  // Application Support without one) before returning.
  TranscriptsStore(std::optional<std::string> appGroupIdentifier, StoreType storeType);

  foundationkit::CoreDataStack& stack() const { return *stack_; }

  void startTranscript(const std::string& name, TranscriptDate startDate,
                       const std::vector<ParticipantInfo>& participants,
                       IdCompletion completion = nullptr);

  // The participant must exist already (normally one given at the start);
  // none is created. Throws when no permanent identifier can be had for the
  // transcript.
  void addUtteranceToTranscript(const ObjectId& transcriptId, const std::string& userID,
                                TranscriptDate date, const std::string& dialectKey,
                                const std::string& text,
                                const std::optional<std::string>& transliteration,
                                const std::vector<translationkit::TextTranslation>& translations,
                                IdCompletion completion = nullptr);

  // Sets the end date; a transcript without utterances is deleted instead.
  void finishTranscript(const ObjectId& transcriptId, TranscriptDate date,
                        FinishCompletion completion = nullptr);

  // The stored transcript, or nothing for an absent identifier, one of
  // another entity, or a row that no longer exists.
  std::shared_ptr<Transcript> transcript(const std::optional<ObjectId>& identifier) const;
  // The transcript with the latest start date.
  std::shared_ptr<Transcript> lastTranscript() const;

  // These report nothing; a failed save leaves the store as it was.
  void removeUtteranceFromTranscript(const std::shared_ptr<TranscriptUtterance>& utterance);
  // Deletes every transcript but the one with the latest start date.
  void clearTranscripts();
  void clearAllTranscripts();

 private:
  using Context = platform::objectstore::Context;
  template <typename F>
  auto onMain(F&& work) const;

  std::unique_ptr<foundationkit::CoreDataStack> stack_;
};

}  // namespace sharedappkit
