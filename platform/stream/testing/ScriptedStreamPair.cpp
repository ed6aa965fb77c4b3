/*
 * Implements a stream pair without a socket. The two streams and the owning ScriptedStreamPair
 * share one State through shared_ptr: the test changes it with the setters, and the code under
 * test sees the effect through read, write and the availability queries. Changing the state raises
 * no event, so a test first sets up bytes or room and then calls raiseInput or raiseOutput.
 */
#include "platform/stream/testing/ScriptedStreamPair.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::stream::testing {

// The mutex guards every field here. The event handlers live in the streams, outside this lock.
struct ScriptedStreamPair::State {
  mutable std::mutex mutex;
  std::string toRead;
  std::string written;
  bool space = false;
  // The largest size_t, so by default a write takes everything it is given.
  size_t bytesPerWrite = static_cast<size_t>(-1);
  std::optional<Error> writeError;
  // Closes are counted rather than flagged, so a test can tell a repeated close from a single one.
  int inputCloses = 0;
  int outputCloses = 0;
};

class ScriptedStreamPair::Input final : public InputStream {
 public:
  explicit Input(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
  void close() override {
    std::lock_guard lock(state_->mutex);
    ++state_->inputCloses;
  }
  bool isClosed() const override {
    std::lock_guard lock(state_->mutex);
    return state_->inputCloses > 0;
  }
  std::optional<Error> streamError() const override { return std::nullopt; }
  int64_t read(uint8_t* buffer, size_t maxLength) override {
    std::lock_guard lock(state_->mutex);
    // With "hello" queued and a maxLength of 3, successive reads give "hel", "lo" and then 0
    // bytes.
    const size_t n = std::min(maxLength, state_->toRead.size());
    std::memcpy(buffer, state_->toRead.data(), n);
    state_->toRead.erase(0, n);
    return static_cast<int64_t>(n);
  }
  bool hasBytesAvailable() const override {
    std::lock_guard lock(state_->mutex);
    return !state_->toRead.empty();
  }
  void raise(StreamEvent event) {
    // isClosed() releases the mutex before the handler runs. The handler can therefore call read()
    // or close(), which lock the same non-recursive mutex. After a close nothing is delivered.
    if (handler_ && !isClosed()) handler_(event);
  }

 private:
  std::shared_ptr<State> state_;
  EventHandler handler_;
};

class ScriptedStreamPair::Output final : public OutputStream {
 public:
  explicit Output(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
  void close() override {
    std::lock_guard lock(state_->mutex);
    ++state_->outputCloses;
  }
  bool isClosed() const override {
    std::lock_guard lock(state_->mutex);
    return state_->outputCloses > 0;
  }
  std::optional<Error> streamError() const override {
    std::lock_guard lock(state_->mutex);
    return state_->writeError;
  }
  int64_t write(const uint8_t* bytes, size_t length) override {
    std::lock_guard lock(state_->mutex);
    // Checked before any byte is taken, so a failed write leaves `written` as it was.
    if (state_->writeError) return -1;
    // With bytesPerWrite at 3, a write of 5 bytes takes 3 and the caller must offer the other 2
    // again.
    const size_t n = std::min(length, state_->bytesPerWrite);
    state_->written.append(reinterpret_cast<const char*>(bytes), n);
    return static_cast<int64_t>(n);
  }
  bool hasSpaceAvailable() const override {
    std::lock_guard lock(state_->mutex);
    return state_->space;
  }
  void raise(StreamEvent event) {
    if (handler_ && !isClosed()) handler_(event);
  }

 private:
  std::shared_ptr<State> state_;
  EventHandler handler_;
};

ScriptedStreamPair::ScriptedStreamPair()
    : state_(std::make_shared<State>()),
      input_(std::make_shared<Input>(state_)),
      output_(std::make_shared<Output>(state_)) {}

// Every call hands out the same two streams, so raised events reach the handlers set through any
// of these pairs.
StreamPair ScriptedStreamPair::pair() const { return {input_, output_}; }

void ScriptedStreamPair::raiseInput(StreamEvent event) { input_->raise(event); }
void ScriptedStreamPair::raiseOutput(StreamEvent event) { output_->raise(event); }

void ScriptedStreamPair::queueForReading(std::string bytes) {
  std::lock_guard lock(state_->mutex);
  state_->toRead += bytes;
}

void ScriptedStreamPair::setSpace(bool space) {
  std::lock_guard lock(state_->mutex);
  state_->space = space;
}

void ScriptedStreamPair::setBytesPerWrite(size_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->bytesPerWrite = bytes;
}

// An empty optional lets writes succeed again.
void ScriptedStreamPair::failWrites(std::optional<Error> error) {
  std::lock_guard lock(state_->mutex);
  state_->writeError = std::move(error);
}

std::string ScriptedStreamPair::written() const {
  std::lock_guard lock(state_->mutex);
  return state_->written;
}

bool ScriptedStreamPair::inputClosed() const { return input_->isClosed(); }
bool ScriptedStreamPair::outputClosed() const { return output_->isClosed(); }

int ScriptedStreamPair::inputCloses() const {
  std::lock_guard lock(state_->mutex);
  return state_->inputCloses;
}

int ScriptedStreamPair::outputCloses() const {
  std::lock_guard lock(state_->mutex);
  return state_->outputCloses;
}

}  // namespace platform::stream::testing
