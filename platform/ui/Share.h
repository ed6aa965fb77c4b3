#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

// The share sheet. There is no system sheet here: when one appears, the
// installed `ShareSink` receives its items (tests record them; programs copy
// them into an outbox folder).
namespace platform::ui {

class View;

// Where a sheet points when it shows as a popover. The view is held weakly.
struct PopoverAnchor {
  std::weak_ptr<View> sourceView;
  Rect sourceRect;
};

// One thing to share: a text, or a file by its path.
struct ActivityItem {
  enum class Kind { text, file };
  Kind kind = Kind::text;
  std::string text;
  std::filesystem::path file;

  static ActivityItem ofText(std::string text) { return {Kind::text, std::move(text), {}}; }
  static ActivityItem ofFile(std::filesystem::path file) {
    return {Kind::file, {}, std::move(file)};
  }
  friend bool operator==(const ActivityItem&, const ActivityItem&) = default;
};

class ShareSink {
 public:
  virtual ~ShareSink() = default;
  // A sheet appeared with these items.
  virtual void share(const std::vector<ActivityItem>& items) = 0;
  // Something that was to be shared could not be made; no sheet appears.
  virtual void shareFailed(const Error& error) = 0;

  // The sink in force; null when none is installed (the items go nowhere).
  static ShareSink* current();
  // Installs a sink, which must outlive its installation; null removes it.
  static void install(ShareSink* sink);
};

// The sink of programs: texts are written as share-<n>.txt and files copied
// into the outbox folder; each path is printed on standard output, each
// failure on standard error.
class OutboxShareSink final : public ShareSink {
 public:
  explicit OutboxShareSink(std::filesystem::path outbox) : outbox_(std::move(outbox)) {}
  void share(const std::vector<ActivityItem>& items) override;
  void shareFailed(const Error& error) override;

  size_t sharedCount() const { return shared_; }
  size_t failureCount() const { return failures_; }

 private:
  std::filesystem::path outbox_;
  size_t shared_ = 0;
  size_t failures_ = 0;
};

// Shares with the installed sink, or says why nothing was shared.
void reportShareFailure(const Error& error);

class ActivityViewController : public ViewController {
 public:
  explicit ActivityViewController(std::vector<ActivityItem> activityItems)
      : activityItems(std::move(activityItems)) {}
  std::string className() const override { return "ActivityViewController"; }

  const std::vector<ActivityItem> activityItems;
  std::optional<PopoverAnchor> popoverAnchor;

  void viewDidAppear(bool animated) override;
};

}  // namespace platform::ui
