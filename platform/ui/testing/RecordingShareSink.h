/*
 * Installs itself as the share sink when constructed and stores a copy of whatever arrives, in
 * order. Destruction installs null rather than any earlier sink, so lifetimes should not be
 * nested.
 */
#pragma once

#include <vector>

#include "platform/ui/Share.h"

namespace platform::ui::testing {

// Installed for its lifetime; keeps every sheet's items and every failure.
class RecordingShareSink final : public ShareSink {
 public:
  RecordingShareSink() { ShareSink::install(this); }
  ~RecordingShareSink() override { ShareSink::install(nullptr); }
  // The installed pointer refers to this very object, so a copy would not be the one receiving
  // calls.
  RecordingShareSink(const RecordingShareSink&) = delete;
  RecordingShareSink& operator=(const RecordingShareSink&) = delete;

  void share(const std::vector<ActivityItem>& items) override { shared.push_back(items); }
  void shareFailed(const Error& error) override { failures.push_back(error); }

  std::vector<std::vector<ActivityItem>> shared;
  std::vector<Error> failures;
};

}  // namespace platform::ui::testing
