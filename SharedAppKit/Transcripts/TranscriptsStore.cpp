/*
 * Keeps transcripts, participants, utterances and translations as linked objects in one object
 * store context. Work runs in lambdas handed to onMain, which build fetchers on the view context,
 * change the graph and save it. startTranscript reports the identifier that
 * addUtteranceToTranscript and finishTranscript take. Because the operations share that context, a
 * change left unsaved would go out with the next operation's save, so the failure paths roll back.
 * Operations with a completion report the first error through it; the removing and clearing ones
 * drop errors.
 */
#include "SharedAppKit/Transcripts/TranscriptsStore.h"

#include <type_traits>

#include "FoundationKit/CoreData/CoreDataError.h"
#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "TranslationKit/Dialects/DialectKey.h"

namespace sharedappkit {

namespace os = platform::objectstore;
using foundationkit::CoreDataFetcher;
using platform::Error;
using platform::Result;

namespace {

// Hands the first error or the final outcome to an optional completion, once.
template <typename Completion, typename Outcome>
void finish(const Completion& completion, Outcome outcome) {
  // An empty std::function throws when called, so the default nullptr completion has to be skipped
  // here.
  if (completion) completion(outcome);
}

}  // namespace

// Both lambdas capture by reference, so this depends on performViewTask having run the task by the
// time it returns. The return type is deduced from this body, so the definition must stand above
// the methods that call it.
template <typename F>
auto TranscriptsStore::onMain(F&& work) const {
  using R = decltype(work(std::declval<const std::shared_ptr<Context>&>()));
  if constexpr (std::is_void_v<R>) {
    stack_->performViewTask([&](const std::shared_ptr<Context>& context) { work(context); });
  } else {
    // The optional lets R be built inside the task, so R needs no default constructor. It is
    // dereferenced unchecked below, which again needs the task to have run.
    std::optional<R> result;
    stack_->performViewTask(
        [&](const std::shared_ptr<Context>& context) { result.emplace(work(context)); });
    return std::move(*result);
  }
}

TranscriptsStore::TranscriptsStore(std::optional<std::string> appGroupIdentifier,
                                   StoreType storeType)
    : stack_(std::make_unique<foundationkit::CoreDataStack>(
          storeType, TranscriptManagedObjectModel::model(), std::move(appGroupIdentifier),
          storeName, /*async=*/false)) {}

void TranscriptsStore::startTranscript(const std::string& name, TranscriptDate startDate,
                                       const std::vector<ParticipantInfo>& participants,
                                       IdCompletion completion) {
  onMain([&](const std::shared_ptr<Context>& context) {
    // The rollback comes before the completion, so a completion that calls the store again finds
    // no leftovers in the context.
    auto fail = [&](const Error& error) {
      context->rollback();
      finish(completion, Result<ObjectId>::failure(error));
    };
    CoreDataFetcher<TranscriptParticipant> people(context);
    ObjectsOf<TranscriptParticipant> members;
    for (const auto& info : participants) {
      // The closure runs for a participant that was found as well as for a new one: starting with
      // Annie under "left" renames the Ann stored under that id.
      auto found =
          people.firstOrCreate(std::string(TranscriptParticipant::Attributes::userID), info.userID,
                               [&](const std::shared_ptr<TranscriptParticipant>& participant) {
                                 participant->update(info.userID, info.name);
                               });
      // fail returns void, so these returns keep the lambda void and onMain takes its branch
      // without a result.
      if (found.isFailure()) return fail(found.failureError());
      members.push_back(found.successValue());
    }
    CoreDataFetcher<Transcript> transcripts(context);
    auto made = transcripts.create([&](const std::shared_ptr<Transcript>& transcript) {
      transcript->update(name, startDate, members);
    });
    if (made.isFailure()) return fail(made.failureError());
    // Participants and transcript go out in this one save, so a failed transcript leaves no new or
    // renamed participants behind.
    auto saved = context->save();
    if (saved.isFailure()) return fail(saved.failureError());
    finish(completion, Result<ObjectId>::success(made.successValue()->objectID()));
  });
}

void TranscriptsStore::addUtteranceToTranscript(
    const ObjectId& transcriptId, const std::string& userID, TranscriptDate date,
    const std::string& dialectKey, const std::string& text,
    const std::optional<std::string>& transliteration,
    const std::vector<translationkit::TextTranslation>& translations, IdCompletion completion) {
  // Settles the identifier in a task of its own before anything is created. Failures here are
  // thrown, not passed to the completion. A transcript already deleted can still pass this step;
  // the find below then reports it through the completion.
  auto permanent = onMain([&](const std::shared_ptr<Context>& context) -> Result<ObjectId> {
    auto object = context->object(transcriptId);
    if (!object)
      return Result<ObjectId>::failure(
          foundationkit::CoreDataError::entityNotFound(std::string(Transcript::className)));
    auto obtained = context->obtainPermanentIDs({object});
    if (obtained.isFailure()) return Result<ObjectId>::failure(obtained.failureError());
    return Result<ObjectId>::success(object->objectID());
  });
  // Thrown after onMain has returned, so the exception rises on the caller's thread and does not
  // cross the task.
  if (permanent.isFailure()) throw permanent.failureError();
  const ObjectId id = permanent.successValue();

  onMain([&](const std::shared_ptr<Context>& context) {
    auto fail = [&](const Error& error) {
      context->rollback();
      finish(completion, Result<ObjectId>::failure(error));
    };
    // Both lookups come before the first create. Unlike firstOrCreate, first gives an error for an
    // unknown userID.
    auto transcript = CoreDataFetcher<Transcript>(context).find(id);
    if (transcript.isFailure()) return fail(transcript.failureError());
    auto author = CoreDataFetcher<TranscriptParticipant>(context).first(
        std::string(TranscriptParticipant::Attributes::userID), userID);
    if (author.isFailure()) return fail(author.failureError());

    CoreDataFetcher<TranscriptUtteranceTranslation> translationRows(context);
    // Translation rows are made first because the utterance takes them in its update. If the
    // second of three fails, the rollback also discards the first.
    ObjectsOf<TranscriptUtteranceTranslation> made;
    for (const auto& translation : translations) {
      auto row = translationRows.create(
          [&](const std::shared_ptr<TranscriptUtteranceTranslation>& created) {
            // An absent transliteration is stored as an empty string, here and for the utterance,
            // so readers can't tell absent from empty.
            created->update(std::string(translationkit::rawValue(translation.dialect().key())),
                            translation.text(), translation.transliteration().value_or(""));
          });
      if (row.isFailure()) return fail(row.failureError());
      made.push_back(row.successValue());
    }
    auto utterance = CoreDataFetcher<TranscriptUtterance>(context).create(
        [&](const std::shared_ptr<TranscriptUtterance>& created) {
          created->update(date, dialectKey, text, author.successValue(), transcript.successValue(),
                          made, transliteration.value_or(""));
        });
    if (utterance.isFailure()) return fail(utterance.failureError());
    auto saved = context->save();
    if (saved.isFailure()) return fail(saved.failureError());
    finish(completion, Result<ObjectId>::success(utterance.successValue()->objectID()));
  });
}

void TranscriptsStore::finishTranscript(const ObjectId& transcriptId, TranscriptDate date,
                                        FinishCompletion completion) {
  onMain([&](const std::shared_ptr<Context>& context) {
    auto fail = [&](const Error& error) {
      context->rollback();
      finish(completion, std::optional<Error>(error));
    };
    CoreDataFetcher<Transcript> transcripts(context);
    auto found = transcripts.find(transcriptId);
    if (found.isFailure()) return fail(found.failureError());
    const auto& transcript = found.successValue();
    // Setting the date before the check does no harm to an empty transcript, since the date and
    // the deletion share the save below.
    transcript->updateEndDate(date);
    if (transcript->utterances().empty()) {
      // delete_ reports by exception where find and save return a Result; catching it here sends
      // both kinds through fail.
      try {
        transcripts.delete_(transcript);
      } catch (const Error& error) {
        return fail(error);
      }
    }
    auto saved = context->save();
    if (saved.isFailure()) return fail(saved.failureError());
    // An empty optional means success for a finished and for a deleted transcript alike; the
    // caller must look it up to tell which.
    finish(completion, std::optional<Error>());
  });
}

std::shared_ptr<Transcript> TranscriptsStore::transcript(
    const std::optional<ObjectId>& identifier) const {
  if (!identifier) return nullptr;
  return onMain([&](const std::shared_ptr<Context>& context) -> std::shared_ptr<Transcript> {
    // existingObject fails for a row that is gone, and the cast below turns an object of another
    // entity, such as an utterance, into null.
    auto found = context->existingObject(*identifier);
    if (found.isFailure()) return nullptr;
    return std::dynamic_pointer_cast<Transcript>(found.successValue());
  });
}

std::shared_ptr<Transcript> TranscriptsStore::lastTranscript() const {
  return onMain([&](const std::shared_ptr<Context>& context) -> std::shared_ptr<Transcript> {
    CoreDataFetcher<Transcript> transcripts(context);
    // The false asks for descending order, so with start dates 9, 11 and 10 the limit of one
    // leaves 11.
    auto configuration = transcripts.defaultConfiguration(
        std::nullopt,
        std::vector<os::SortDescriptor>{{std::string(Transcript::Attributes::startDate), false}});
    configuration.fetchLimit = 1;
    auto found = transcripts.all(configuration);
    // A failed fetch and an empty store give the same null.
    if (found.isFailure() || found.successValue().empty()) return nullptr;
    return found.successValue().front();
  });
}

void TranscriptsStore::removeUtteranceFromTranscript(
    const std::shared_ptr<TranscriptUtterance>& utterance) {
  onMain([&](const std::shared_ptr<Context>& context) {
    try {
      CoreDataFetcher<TranscriptUtterance>(context).delete_(
          CoreDataFetcher<TranscriptUtterance>::Objects{utterance});
    } catch (const Error&) {
      // The save below still writes whatever the delete managed.
    }
    // Without the rollback, a deletion that could not be saved would stay pending and be written
    // by a later operation.
    if (context->save().isFailure()) context->rollback();
  });
}

void TranscriptsStore::clearTranscripts() {
  onMain([&](const std::shared_ptr<Context>& context) {
    CoreDataFetcher<Transcript> transcripts(context);
    auto found = transcripts.all(
        std::vector<os::SortDescriptor>{{std::string(Transcript::Attributes::startDate), true}});
    if (found.isFailure() || found.successValue().empty()) return;
    const auto& all = found.successValue();
    // The fetch is ascending, so the last element is the one to keep. With three transcripts the
    // loop deletes indexes 0 and 1; with one it deletes nothing.
    for (size_t i = 0; i + 1 < all.size(); ++i) context->deleteObject(all[i]);
    if (context->save().isFailure()) context->rollback();
  });
}

void TranscriptsStore::clearAllTranscripts() {
  // Participants are not deleted here; they outlive their transcripts and can be reused by a later
  // start.
  onMain([&](const std::shared_ptr<Context>& context) {
    try {
      CoreDataFetcher<Transcript>(context).deleteAll();
    } catch (const Error&) {
      // The save is still tried.
    }
    if (context->save().isFailure()) context->rollback();
  });
}

}  // namespace sharedappkit
