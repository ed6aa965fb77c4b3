#pragma once

// The system's side of widgets: placed widgets, their providers and the
// schedule of their requests. Runs on the main run loop (virtual time in
// tests). Each placed widget's configuration is evaluated once, at
// placement; its provider lives as long as the placed widget.
//
// After a timeline the next one is asked for at its reload date, but never
// sooner than the minimum reload interval after the request: that floor
// stands for the system's refresh budget, so that a provider asking to be
// reloaded at once cannot make the host spin. A request that returns
// without completing counts as no content and is retried after the floor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Result.h"
#include "platform/dispatch/Executor.h"
#include "platform/widgets/Widget.h"

namespace platform::widgets {

struct PlacedWidget {
  std::string id;
  std::string kind;
  WidgetFamily family = WidgetFamily::systemSmall;
  // The configuration's intent as a JSON object.
  std::string intent = "{}";
};

// [{"id": "w1", "kind": "…", "family": "small" | "systemSmall", "intent":
// {"interval": 30}}, …]; "intent" is optional.
Result<std::vector<PlacedWidget>> readPlacedWidgets(const std::filesystem::path& file);

// ISO-8601 in UTC with seconds ("2027-01-01T00:15:00Z"); fractions of a
// second are shown to the millisecond when there are any.
std::string isoDate(WallTime date);

// The least the reload floor can be set to, in seconds.
inline constexpr double kSmallestReloadInterval = 1;

struct HostSettings {
  // Seconds; the earliest a timeline may follow the previous request (at
  // least kSmallestReloadInterval).
  double minimumReloadInterval = 300;
  // Where requests.jsonl and the pictures go; nothing is written when empty.
  std::filesystem::path outputFolder;
  // The size of a placed widget of each family, in points.
  std::function<ui::Size(WidgetFamily)> displaySize;
  // Draws the view of a new current entry to a PNG file; none drawn when
  // absent.
  std::function<Result<void>(const ViewNode& view, WidgetFamily family,
                             const std::filesystem::path& file)>
      render;
};

class WidgetHost {
 public:
  struct Request {
    WallTime time;
    std::string widget;
    std::string kind;  // "placeholder", "snapshot" or "timeline"
    bool completed = false;
    nlohmann::json entry;            // the (first) entry's summary; null without one
    std::string policy;              // "after", "atEnd", "never"; empty without a timeline
    std::optional<WallTime> reload;  // when the next timeline is asked for
    std::string picture;             // the file drawn for it, if any
  };

  WidgetHost(std::shared_ptr<const WidgetBundle> bundle, HostSettings settings);
  ~WidgetHost();
  WidgetHost(const WidgetHost&) = delete;
  WidgetHost& operator=(const WidgetHost&) = delete;

  // Refuses an unknown kind, a family the configuration does not list, an
  // intent that does not decode and an id in use.
  Result<void> place(const PlacedWidget& widget);
  // Asks every placed widget for its placeholder, a snapshot and its first
  // timeline, on the main run loop.
  void start();

  const std::vector<Request>& requests() const { return requests_; }
  size_t picturesWritten() const { return pictures_; }

 private:
  struct Placed;
  void showPlaceholder(Placed& placed);
  void requestSnapshot(Placed& placed);
  void requestTimeline(Placed& placed);
  void scheduleTimeline(Placed& placed, WallTime at);
  void makeCurrent(Placed& placed, const AnyEntry& entry, Request& request);
  void record(const Request& request);
  TimelineProviderContext context(const Placed& placed) const;

  std::shared_ptr<const WidgetBundle> bundle_;
  std::vector<std::shared_ptr<const Widget>> widgets_;
  HostSettings settings_;
  std::vector<std::unique_ptr<Placed>> placed_;
  std::vector<Request> requests_;
  size_t pictures_ = 0;
};

}  // namespace platform::widgets
