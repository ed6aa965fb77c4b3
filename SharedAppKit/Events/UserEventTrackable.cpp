#include "SharedAppKit/Events/UserEventTrackable.h"

#include "TranslationKit/Dialects/Dialect.h"
#include "platform/text/CaseMap.h"

namespace sharedappkit {

std::string trackableName(const translationkit::Dialect& dialect) {
  return platform::text::lowercased(translationkit::rawValue(dialect.key()));
}

}  // namespace sharedappkit
