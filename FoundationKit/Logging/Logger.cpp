/*
 * Joins an optional bracketed tag and a message into one string.
 */
#include "FoundationKit/Logging/Logger.h"

namespace foundationkit {

std::string Logger::formatLogMessage(const std::string& message,
                                     const std::optional<std::string>& tag) const {
  if (!tag) return message;
  std::string text;
  // The 3 counts '[', ']' and the space: "MODEL" and "text" reserve 5 + 4 + 3 = 12.
  text.reserve(tag->size() + message.size() + 3);
  text += '[';
  text += *tag;
  text += "] ";
  text += message;
  return text;
}

}  // namespace foundationkit
