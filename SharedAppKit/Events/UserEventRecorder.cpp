/*
 * Translates a `UserEvent` into one virtual call on the recorder. `recordEvent` visits the
 * variant, reduces the trackable fields to their text with the two helpers, and hands back the
 * answer of the chosen operation. Absent optionals stay absent on the way, so a back end can tell
 * a missing value from an empty one.
 */
#include "SharedAppKit/Events/UserEventRecorder.h"

namespace sharedappkit {
namespace {

std::optional<std::string> nameOf(const std::optional<Trackable>& value) {
  if (!value) return std::nullopt;
  return value->name();
}

// Accepts both list types that events use: plain `Trackable` elements and optional ones. A missing
// list stays `nullopt`, while a list that is empty or holds only absent elements becomes an empty
// list.
template <typename List>
std::optional<UserEventRecorder::Names> namesOf(const std::optional<List>& list) {
  if (!list) return std::nullopt;
  UserEventRecorder::Names names;
  for (const auto& element : *list) {
    // Decided at compile time, since a plain `Trackable` can be neither tested nor dereferenced
    // like an optional.
    if constexpr (std::is_same_v<std::decay_t<decltype(element)>, Trackable>) {
      names.push_back(element.name());
    } else if (element) {
      // Absent elements leave no gap: {nullopt, "a", nullopt, 7} becomes {"a", "7"}.
      names.push_back(element->name());
    }
  }
  return names;
}

}  // namespace

bool UserEventRecorder::recordEvent(const UserEvent& event) {
  using namespace userevent;
  return std::visit(
      [this](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, AppLaunch>) {
          return recordAppLaunch(namesOf(e.other));
        } else if constexpr (std::is_same_v<E, RecordCustomEvent>) {
          return recordCustomEvent(e.eventName, e.parameters);
        } else if constexpr (std::is_same_v<E, Tap>) {
          return recordTap(e.screen.name(), std::string(toString(e.button)), namesOf(e.other));
        } else if constexpr (std::is_same_v<E, Error>) {
          return recordError(e.type.name(), nameOf(e.description));
        } else if constexpr (std::is_same_v<E, Translation>) {
          return recordTranslation(e.sourceDialect.name(), e.targetDialect.name(), e.online,
                                   nameOf(e.error));
        } else if constexpr (std::is_same_v<E, View>) {
          return recordView(e.screen.name(), nameOf(e.type), nameOf(e.position), e.config,
                            namesOf(e.other));
        } else if constexpr (std::is_same_v<E, NamedEvent>) {
          // The properties go on as `Trackable` values; the recorder takes their names itself.
          return recordNamedEvent(e.name, e.properties);
        } else if constexpr (std::is_same_v<E, Downloaded>) {
          return recordDownload(e.languagePack.name(), e.provider.name());
        } else if constexpr (std::is_same_v<E, RecordStartOffline>) {
          return recordStartOffline();
        } else {
          // Stops compilation when a case is added to the variant without a branch here, instead
          // of reporting it as a first launch.
          static_assert(std::is_same_v<E, FirstLaunch>);
          return recordFirstLaunch();
        }
      },
      event);
}

}  // namespace sharedappkit
