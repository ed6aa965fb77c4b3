/*
 * Gives each StreamEvent its enumerator's spelling, as a view of a string literal that stays valid
 * for the whole run.
 */
#include "platform/stream/Stream.h"

namespace platform::stream {

std::string_view toString(StreamEvent event) {
  switch (event) {
    case StreamEvent::openCompleted:
      return "openCompleted";
    case StreamEvent::hasBytesAvailable:
      return "hasBytesAvailable";
    case StreamEvent::hasSpaceAvailable:
      return "hasSpaceAvailable";
    case StreamEvent::endEncountered:
      return "endEncountered";
    case StreamEvent::errorOccurred:
      return "errorOccurred";
  }
  // Reached only by a value outside the enumerators, since every case returns.
  return "openCompleted";
}

}  // namespace platform::stream
