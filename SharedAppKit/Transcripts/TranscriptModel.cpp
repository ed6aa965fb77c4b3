/*
 * Describes the stored conversation data as four linked entities and implements the typed
 * accessors on top of it. The model is built in code: attributes first, then relationships, which
 * are paired with their inverses before they join their entities. The accessors pass property
 * names to the managed object base class and convert between its untyped object sets and typed
 * vectors. Both halves meet in the names: a string used by an accessor must be the one the model
 * declares. Changes stay in the context until someone saves it.
 */
#include "SharedAppKit/Transcripts/TranscriptModel.h"

#include "FoundationKit/CoreData/ModelBuilders.h"
#include "platform/objectstore/ClassRegistry.h"

namespace sharedappkit {

namespace os = platform::objectstore;
using foundationkit::attributeDescription;
using os::AttributeType;
using os::DeleteRule;

namespace {

// An object that is not a T is left out silently, so a class missing from the registry would show
// up as a shorter list and not as an error. The order is that of the set; callers who need date
// order have to sort or fetch.
template <typename T>
ObjectsOf<T> typed(const os::ObjectSet& objects) {
  ObjectsOf<T> out;
  for (const auto& object : objects)
    if (auto cast = std::dynamic_pointer_cast<T>(object)) out.push_back(std::move(cast));
  return out;
}

// The pointers convert to the base class on insertion, so no cast is needed. The order of the
// vector is not promised to survive.
template <typename T>
os::ObjectSet untyped(const ObjectsOf<T>& objects) {
  os::ObjectSet out;
  for (const auto& object : objects) out.insert(object);
  return out;
}

// Builds a string attribute that is required unless the caller says otherwise, with no default
// unless one is passed.
std::shared_ptr<os::Attribute> text(std::string name, bool optional = false,
                                    os::Value defaultValue = {}) {
  return attributeDescription(std::move(name), AttributeType::stringAttributeType, std::nullopt,
                              optional, std::move(defaultValue));
}

std::shared_ptr<os::Attribute> date(std::string name, bool optional = false) {
  return attributeDescription(std::move(name), AttributeType::dateAttributeType, std::nullopt,
                              optional);
}

// The count passed on is 0 for a to-many relationship and 1 for a to-one. The relationship starts
// at the first entity, and must later be added to that same entity.
std::shared_ptr<os::Relationship> relationship(const std::shared_ptr<os::Entity>& from,
                                               const std::shared_ptr<os::Entity>& to,
                                               std::string_view name, bool toMany, DeleteRule rule,
                                               bool optional) {
  return foundationkit::relationship(*from, to, std::string(name), toMany ? 0 : 1, rule, optional);
}

// Both directions are set here because neither assignment implies the other; a one-sided link
// would leave the two ends describing different relationships.
void pair(const std::shared_ptr<os::Relationship>& a, const std::shared_ptr<os::Relationship>& b) {
  a->inverseRelationship = b;
  b->inverseRelationship = a;
}

}  // namespace

ObjectsOf<Transcript> TranscriptParticipant::transcripts() const {
  return typed<Transcript>(objects(Attributes::transcripts));
}
ObjectsOf<TranscriptUtterance> TranscriptParticipant::utterances() const {
  return typed<TranscriptUtterance>(objects(Attributes::utterances));
}
void TranscriptParticipant::update(const std::optional<std::string>& userID,
                                   const std::string& name) {
  setValue(Attributes::name, name);
  if (userID) setValue(Attributes::userID, *userID);
}

ObjectsOf<TranscriptParticipant> Transcript::participants() const {
  return typed<TranscriptParticipant>(objects(Attributes::participants));
}
ObjectsOf<TranscriptUtterance> Transcript::utterances() const {
  return typed<TranscriptUtterance>(objects(Attributes::utterances));
}
// The end date and the utterances are left alone, so a transcript can be renamed or given other
// participants while it is still being filled.
void Transcript::update(const std::string& name, TranscriptDate startDate,
                        const ObjectsOf<TranscriptParticipant>& participants) {
  setValue(Attributes::name, name);
  setValue(Attributes::startDate, startDate);
  setObjects(Attributes::participants, untyped(participants));
}
void Transcript::updateEndDate(TranscriptDate endDate) { setValue(Attributes::endDate, endDate); }
void Transcript::removeUtterance(const std::shared_ptr<TranscriptUtterance>& utterance) {
  // A null utterance, or one that belongs to another transcript, is ignored, so calling this twice
  // does no harm.
  if (!utterance || !objects(Attributes::utterances).contains(utterance.get())) return;
  removeObject(Attributes::utterances, utterance);
}

std::shared_ptr<TranscriptUtterance> TranscriptUtteranceTranslation::utterance() const {
  // The name is written out because the class has no constant for it; it must stay equal to the
  // relationship name in the model.
  return objectAs<TranscriptUtterance>("utterance");
}
void TranscriptUtteranceTranslation::update(const std::string& dialectKey, const std::string& text,
                                            const std::string& transliteration) {
  setValue(Attributes::dialectKey, dialectKey);
  setValue(Attributes::text, text);
  setValue(Attributes::transliteration, transliteration);
}

std::shared_ptr<TranscriptParticipant> TranscriptUtterance::author() const {
  return objectAs<TranscriptParticipant>(Attributes::author);
}
std::shared_ptr<Transcript> TranscriptUtterance::transcript() const {
  return objectAs<Transcript>(Attributes::transcript);
}
ObjectsOf<TranscriptUtteranceTranslation> TranscriptUtterance::translations() const {
  return typed<TranscriptUtteranceTranslation>(objects(Attributes::translations));
}
// Overwrites every property, so a caller changing one of them has to pass the current values of
// the rest. The translations are replaced as a whole, not added to.
void TranscriptUtterance::update(TranscriptDate date, const std::string& dialectKey,
                                 const std::string& text,
                                 const std::shared_ptr<TranscriptParticipant>& author,
                                 const std::shared_ptr<Transcript>& transcript,
                                 const ObjectsOf<TranscriptUtteranceTranslation>& translations,
                                 const std::string& transliteration) {
  setValue(Attributes::date, date);
  setValue(Attributes::dialectKey, dialectKey);
  setValue(Attributes::text, text);
  // Author and transcript are set from the to-one side; their "utterances" counterparts are the
  // inverses paired in the model.
  setObject(Attributes::author, author);
  setObject(Attributes::transcript, transcript);
  setObjects(Attributes::translations, untyped(translations));
  setValue(Attributes::transliteration, transliteration);
}

// All four entities are made before any relationship, because each relationship needs both of its
// ends. Registration comes first, so that whoever has a model also has the classes its entities
// name.
std::shared_ptr<os::Model> TranscriptManagedObjectModel::model() {
  registerClasses();
  auto transcript = os::Entity::make("Transcript", std::string(Transcript::className));
  auto participant =
      os::Entity::make("TranscriptParticipant", std::string(TranscriptParticipant::className));
  auto utterance =
      os::Entity::make("TranscriptUtterance", std::string(TranscriptUtterance::className));
  auto translation = os::Entity::make("TranscriptUtteranceTranslation",
                                      std::string(TranscriptUtteranceTranslation::className));

  transcript->addAttribute(date("startDate"));
  // The one optional attribute: a transcript can be stored before its end is known.
  transcript->addAttribute(date("endDate", /*optional=*/true));
  transcript->addAttribute(text("name"));
  participant->addAttribute(text("name"));
  participant->addAttribute(text("userID"));
  utterance->addAttribute(date("date"));
  utterance->addAttribute(text("dialectKey"));
  utterance->addAttribute(text("text"));
  // Required like the text, but with a default, so it may be left unset.
  utterance->addAttribute(text("transliteration", false, ""));
  translation->addAttribute(text("dialectKey"));
  translation->addAttribute(text("text"));
  translation->addAttribute(text("transliteration", false, ""));

  // Cascade runs downwards, from transcript to utterances to translations; nullify just clears the
  // link. Deleting a transcript with two utterances and one translation removes four objects,
  // while its participants stay for the other transcripts they appear in.
  const auto nullify = DeleteRule::nullifyDeleteRule;
  const auto cascade = DeleteRule::cascadeDeleteRule;
  auto participants = relationship(transcript, participant, "participants", true, nullify, true);
  auto transcriptUtterances =
      relationship(transcript, utterance, "utterances", true, cascade, true);
  auto transcripts = relationship(participant, transcript, "transcripts", true, nullify, true);
  auto participantUtterances =
      relationship(participant, utterance, "utterances", true, nullify, true);
  auto author = relationship(utterance, participant, "author", false, nullify, false);
  // The variable is called owner, but the property is "transcript", the name by which the
  // utterance list selects its rows.
  auto owner = relationship(utterance, transcript, "transcript", false, nullify, false);
  auto translations = relationship(utterance, translation, "translations", true, cascade, false);
  auto translated = relationship(translation, utterance, "utterance", false, nullify, false);

  // Two different relationships are named "utterances", one on the transcript and one on the
  // participant. Swapping their partners here would tie authors to transcripts.
  pair(participants, transcripts);
  pair(transcriptUtterances, owner);
  pair(participantUtterances, author);
  pair(translations, translated);

  // Each relationship goes to the entity it was created from; the inverse goes to the other one.
  transcript->addRelationship(participants);
  transcript->addRelationship(transcriptUtterances);
  participant->addRelationship(transcripts);
  participant->addRelationship(participantUtterances);
  utterance->addRelationship(author);
  utterance->addRelationship(owner);
  utterance->addRelationship(translations);
  translation->addRelationship(translated);

  auto model = std::make_shared<os::Model>();
  model->entities = {transcript, participant, utterance, translation};
  return model;
}

void TranscriptManagedObjectModel::registerClasses() {
  // The class names registered here have to match those given to the entities, which holds because
  // both come from each class's className.
  os::ClassRegistry::registerClass<Transcript>();
  os::ClassRegistry::registerClass<TranscriptParticipant>();
  os::ClassRegistry::registerClass<TranscriptUtterance>();
  os::ClassRegistry::registerClass<TranscriptUtteranceTranslation>();
}

}  // namespace sharedappkit
