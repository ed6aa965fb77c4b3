/*
 * Declares the typed classes over the stored conversation data and the factory for their model. A
 * transcript links participants and utterances; an utterance points back to its author and
 * transcript and holds its translations. Simple getters read a property by name and replace a
 * missing value with a default, while accessors that return other objects are implemented outside
 * the header. Property names are kept as constants beside each class, shared by accessors, sort
 * descriptors and fetch predicates. The model must exist, or the classes be registered, before
 * rows are fetched as these types.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/ManagedObjectType.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/Value.h"

// Stored conversations: who took part, what each participant said and when,
// in which dialect, and the translations of each utterance. The typed
// accessors read and write the managed properties of the same names; none
// of them saves.
namespace sharedappkit {

using TranscriptDate = platform::objectstore::Date;

// The classes refer to each other in circles, so they are declared first. A shared pointer to an
// incomplete class is enough for a signature, but casting to it is not, which is why the bodies
// that cast live in the source file.
class Transcript;
class TranscriptParticipant;
class TranscriptUtterance;
class TranscriptUtteranceTranslation;

// The accessors fill a new vector on each call. Adding to or removing from it does not change the
// stored relationship; that takes one of the update methods.
template <typename T>
using ObjectsOf = std::vector<std::shared_ptr<T>>;

// Someone who took part in one or more transcripts. It is shared between them and therefore
// outlives the deletion of any one.
class TranscriptParticipant : public platform::objectstore::ManagedObject {
 public:
  // Must be the class name given to the entity in the model, since that is how a stored row finds
  // its C++ class.
  static constexpr std::string_view className = "SharedAppKit.TranscriptParticipant";
  // Names of attributes and relationships alike. Changing a string here without changing the model
  // breaks the lookup at run time, not at compile time.
  struct Attributes {
    static constexpr std::string_view userID = "userID";
    static constexpr std::string_view name = "name";
    static constexpr std::string_view transcripts = "transcripts";
    static constexpr std::string_view utterances = "utterances";
  };

  // A missing name reads as an empty one, so callers cannot tell the two apart.
  std::string name() const { return stringValue(Attributes::name).value_or(""); }
  std::string userID() const { return stringValue(Attributes::userID).value_or(""); }
  ObjectsOf<Transcript> transcripts() const;
  ObjectsOf<TranscriptUtterance> utterances() const;

  // Sets the name, and the user id only when one is given.
  void update(const std::optional<std::string>& userID, const std::string& name);
};

// One conversation. It owns its utterances, which are deleted with it, but merely refers to its
// participants.
class Transcript : public platform::objectstore::ManagedObject,
                   public foundationkit::ManagedObjectType {
 public:
  static constexpr std::string_view className = "SharedAppKit.Transcript";
  struct Attributes {
    static constexpr std::string_view endDate = "endDate";
    static constexpr std::string_view name = "name";
    static constexpr std::string_view startDate = "startDate";
    static constexpr std::string_view utterances = "utterances";
    static constexpr std::string_view participants = "participants";
  };
  // Newest first.
  static std::vector<platform::objectstore::SortDescriptor> defaultSortDescriptors() {
    // False means descending: a transcript started at 9:00 comes before one started at 8:00. Equal
    // start times keep no fixed order.
    return {{std::string(Attributes::startDate), false}};
  }

  std::string name() const { return stringValue(Attributes::name).value_or(""); }
  // An unset start reads as a default-constructed date, not as the current time.
  TranscriptDate startDate() const {
    return dateValue(Attributes::startDate).value_or(TranscriptDate{});
  }
  // Stays optional, unlike the start, so that a transcript without a recorded end can be
  // recognised.
  std::optional<TranscriptDate> endDate() const { return dateValue(Attributes::endDate); }
  ObjectsOf<TranscriptParticipant> participants() const;
  ObjectsOf<TranscriptUtterance> utterances() const;

  // Replaces the whole participant set.
  void update(const std::string& name, TranscriptDate startDate,
              const ObjectsOf<TranscriptParticipant>& participants);
  // The end date has its own setter because update does not touch it.
  void updateEndDate(TranscriptDate endDate);
  // Detaches the utterance when it is one of this transcript's; it is not
  // deleted.
  void removeUtterance(const std::shared_ptr<TranscriptUtterance>& utterance);
};

// One rendering of an utterance in another dialect. It belongs to a single utterance and is
// deleted with it.
class TranscriptUtteranceTranslation : public platform::objectstore::ManagedObject {
 public:
  static constexpr std::string_view className = "SharedAppKit.TranscriptUtteranceTranslation";
  struct Attributes {
    static constexpr std::string_view dialectKey = "dialectKey";
    static constexpr std::string_view text = "text";
    static constexpr std::string_view transliteration = "transliteration";
  };

  std::string dialectKey() const { return stringValue(Attributes::dialectKey).value_or(""); }
  std::string text() const { return stringValue(Attributes::text).value_or(""); }
  std::string transliteration() const {
    return stringValue(Attributes::transliteration).value_or("");
  }
  std::shared_ptr<TranscriptUtterance> utterance() const;

  // Overwrites all three texts but not the link to the utterance, which is made when the
  // translation is passed to the utterance's update.
  void update(const std::string& dialectKey, const std::string& text,
              const std::string& transliteration);
};

// One thing said by one participant in one transcript. Deleting it takes its translations along
// and leaves author and transcript in place.
class TranscriptUtterance : public platform::objectstore::ManagedObject,
                            public foundationkit::ManagedObjectType {
 public:
  static constexpr std::string_view className = "SharedAppKit.TranscriptUtterance";
  struct Attributes {
    static constexpr std::string_view date = "date";
    static constexpr std::string_view dialectKey = "dialectKey";
    static constexpr std::string_view text = "text";
    static constexpr std::string_view author = "author";
    static constexpr std::string_view transcript = "transcript";
    static constexpr std::string_view translations = "translations";
    static constexpr std::string_view transliteration = "transliteration";
  };
  // Oldest first.
  static std::vector<platform::objectstore::SortDescriptor> defaultSortDescriptors() {
    // True means ascending, so 9:01 comes before 9:02 and a conversation reads from top to bottom.
    return {{std::string(Attributes::date), true}};
  }

  TranscriptDate date() const { return dateValue(Attributes::date).value_or(TranscriptDate{}); }
  std::string dialectKey() const { return stringValue(Attributes::dialectKey).value_or(""); }
  std::string text() const { return stringValue(Attributes::text).value_or(""); }
  std::string transliteration() const {
    return stringValue(Attributes::transliteration).value_or("");
  }
  std::shared_ptr<TranscriptParticipant> author() const;
  std::shared_ptr<Transcript> transcript() const;
  ObjectsOf<TranscriptUtteranceTranslation> translations() const;

  // Translations left out of the vector are detached from the utterance, since the whole set is
  // replaced.
  void update(TranscriptDate date, const std::string& dialectKey, const std::string& text,
              const std::shared_ptr<TranscriptParticipant>& author,
              const std::shared_ptr<Transcript>& transcript,
              const ObjectsOf<TranscriptUtteranceTranslation>& translations,
              const std::string& transliteration);
};

// Building a model also registers the classes, so a caller that makes its store from it need not
// do so separately.
struct TranscriptManagedObjectModel {
  // A new model of the four entities on every call: each store gets its own.
  static std::shared_ptr<platform::objectstore::Model> model();
  // Makes fetched rows come back as the classes above (idempotent).
  static void registerClasses();
};

}  // namespace sharedappkit
