#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/stream/Stream.h"

namespace platform::stream::testing {

// A stream pair driven by the test: it raises events on request (on the
// calling thread, standing in for main), takes a chosen number of bytes per
// write once it has room, and hands out bytes the test queued for reading.
class ScriptedStreamPair {
 public:
  ScriptedStreamPair();

  StreamPair pair() const;

  void raiseInput(StreamEvent event);
  void raiseOutput(StreamEvent event);
  // Bytes a read will return.
  void queueForReading(std::string bytes);
  // Whether the output reports room, and how many bytes one write takes.
  void setSpace(bool space);
  void setBytesPerWrite(size_t bytes);
  // The next writes fail with this error.
  void failWrites(std::optional<Error> error);

  std::string written() const;
  bool inputClosed() const;
  bool outputClosed() const;
  int inputCloses() const;
  int outputCloses() const;

 private:
  struct State;
  class Input;
  class Output;
  std::shared_ptr<State> state_;
  std::shared_ptr<Input> input_;
  std::shared_ptr<Output> output_;
};

}  // namespace platform::stream::testing
