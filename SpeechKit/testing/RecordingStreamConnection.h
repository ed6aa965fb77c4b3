#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SpeechKit/Online/StreamConnection.h"

namespace speechkit::testing {

// Takes every byte into one text and writes down each write call; can fail
// a chosen call with a socket error. Thread-safe.
class RecordingStreamConnection : public StreamConnection {
 public:
  using StreamConnection::write;

  std::shared_ptr<StreamConnectionDelegate> delegate() const override {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<StreamConnectionDelegate> delegate) override {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
  }
  void close() override {
    std::lock_guard lock(mutex_);
    ++closes_;
  }
  int64_t write(std::span<const uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    if (failAtCall_ && calls_.size() == *failAtCall_) {
      calls_.push_back("failed");
      throw streamConnectionError(StreamConnectionError::Code::socketError);
    }
    calls_.emplace_back(bytes.begin(), bytes.end());
    written_.append(bytes.begin(), bytes.end());
    return static_cast<int64_t>(bytes.size());
  }

  std::string written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }
  // The write call, counted from 0 over the object's life, that fails.
  void failAtCall(std::optional<size_t> call) {
    std::lock_guard lock(mutex_);
    failAtCall_ = call;
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<StreamConnectionDelegate> delegate_;
  std::string written_;
  std::vector<std::string> calls_;
  std::optional<size_t> failAtCall_;
  int closes_ = 0;
};

}  // namespace speechkit::testing
