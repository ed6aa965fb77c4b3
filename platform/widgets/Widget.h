#pragma once

// The widget framework's vocabulary: families, request contexts, timelines
// with their reload policies, intent timeline providers, configurations,
// widgets and bundles.
//
// A configuration erases its provider's intent and entry types so that the
// host handles every widget alike: it decodes a placed widget's intent JSON,
// asks for entries and gets back, for each, its date, a JSON summary and the
// content view.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/widgets/View.h"
#include "platform/widgets/WidgetFamily.h"

namespace platform::widgets {

using WallTime = dispatch::Clock::WallTime;

struct TimelineProviderContext {
  WidgetFamily family = WidgetFamily::systemSmall;
  ui::Size displaySize;
  bool isPreview = false;
};

class TimelineReloadPolicy {
 public:
  struct AtEnd {
    bool operator==(const AtEnd&) const = default;
  };
  struct After {
    WallTime date;
    bool operator==(const After&) const = default;
  };
  struct Never {
    bool operator==(const Never&) const = default;
  };
  using Value = std::variant<AtEnd, After, Never>;

  static TimelineReloadPolicy atEnd() { return TimelineReloadPolicy(AtEnd{}); }
  static TimelineReloadPolicy after(WallTime date) { return TimelineReloadPolicy(After{date}); }
  static TimelineReloadPolicy never() { return TimelineReloadPolicy(Never{}); }

  const Value& value() const { return value_; }
  // The date of an `after` policy; absent for the others.
  std::optional<WallTime> afterDate() const {
    if (const auto* a = std::get_if<After>(&value_)) return a->date;
    return std::nullopt;
  }
  bool operator==(const TimelineReloadPolicy&) const = default;

 private:
  explicit TimelineReloadPolicy(Value value) : value_(value) {}
  Value value_;
};

template <typename Entry>
struct Timeline {
  std::vector<Entry> entries;
  TimelineReloadPolicy policy = TimelineReloadPolicy::atEnd();
};

template <typename Intent>
struct IntentRecommendation {
  Intent intent;
  std::string description;
};

// What a widget's provider answers. Completions may be called later or not
// at all; the host counts a request that returns without one as no content.
template <typename IntentT, typename EntryT>
class IntentTimelineProvider {
 public:
  using Intent = IntentT;
  using Entry = EntryT;

  virtual ~IntentTimelineProvider() = default;
  virtual Entry placeholder(const TimelineProviderContext& in) const = 0;
  virtual void getSnapshot(const Intent& configuration, const TimelineProviderContext& in,
                           std::function<void(Entry)> completion) const = 0;
  virtual void getTimeline(const Intent& configuration, const TimelineProviderContext& in,
                           std::function<void(Timeline<Entry>)> completion) const = 0;
  virtual std::vector<IntentRecommendation<Intent>> recommendations() const { return {}; }
};

// An entry with its type erased: what the host logs and draws.
struct AnyEntry {
  WallTime date;
  nlohmann::json summary;
  std::function<ViewNode()> content;
};

struct AnyTimeline {
  std::vector<AnyEntry> entries;
  TimelineReloadPolicy policy = TimelineReloadPolicy::atEnd();
};

// One placed widget's provider together with its decoded intent; it lives as
// long as the placed widget.
class WidgetInstance {
 public:
  virtual ~WidgetInstance() = default;
  virtual AnyEntry placeholder(const TimelineProviderContext& in) const = 0;
  virtual void getSnapshot(const TimelineProviderContext& in,
                           std::function<void(AnyEntry)> completion) const = 0;
  virtual void getTimeline(const TimelineProviderContext& in,
                           std::function<void(AnyTimeline)> completion) const = 0;
};

class IntentConfiguration {
 public:
  // `Provider` is an IntentTimelineProvider; `Provider::Intent` has a static
  // `decode(std::string_view)` giving an optional intent; each entry has an
  // `entrySummary(entry)` found by argument-dependent lookup. `content` makes
  // the view of one entry.
  template <typename Provider, typename Content>
  IntentConfiguration(std::string kind, std::function<Provider()> provider, Content content)
      : kind_(std::move(kind)) {
    using Intent = typename Provider::Intent;
    makeInstance_ = [provider = std::move(provider), content = std::move(content)](
                        std::string_view intentJson) -> std::unique_ptr<WidgetInstance> {
      auto intent = Intent::decode(intentJson);
      if (!intent) return nullptr;
      return std::make_unique<Instance<Provider, Content>>(provider(), std::move(*intent), content);
    };
  }

  IntentConfiguration configurationDisplayName(std::string key) && {
    displayName_ = std::move(key);
    return std::move(*this);
  }
  IntentConfiguration description(std::string key) && {
    description_ = std::move(key);
    return std::move(*this);
  }
  IntentConfiguration supportedFamilies(std::vector<WidgetFamily> families) && {
    families_ = std::move(families);
    return std::move(*this);
  }

  const std::string& kind() const { return kind_; }
  // Localized string keys; the English text is the key.
  const std::string& displayNameKey() const { return displayName_; }
  const std::string& descriptionKey() const { return description_; }
  // Through the main bundle's "Localizable" table; the key where it has
  // no translation.
  std::string displayName() const;
  std::string description() const;
  const std::vector<WidgetFamily>& families() const { return families_; }
  bool supports(WidgetFamily family) const;

  // A new provider for one placed widget; null when its intent JSON does
  // not decode.
  std::unique_ptr<WidgetInstance> makeInstance(std::string_view intentJson) const {
    return makeInstance_(intentJson);
  }

 private:
  template <typename Provider, typename Content>
  class Instance final : public WidgetInstance {
   public:
    using Entry = typename Provider::Entry;
    Instance(Provider provider, typename Provider::Intent intent, Content content)
        : provider_(std::move(provider)),
          intent_(std::move(intent)),
          content_(std::move(content)) {}

    AnyEntry placeholder(const TimelineProviderContext& in) const override {
      return erase(provider_.placeholder(in));
    }
    void getSnapshot(const TimelineProviderContext& in,
                     std::function<void(AnyEntry)> completion) const override {
      provider_.getSnapshot(intent_, in, [this, completion = std::move(completion)](Entry entry) {
        completion(erase(std::move(entry)));
      });
    }
    void getTimeline(const TimelineProviderContext& in,
                     std::function<void(AnyTimeline)> completion) const override {
      provider_.getTimeline(intent_, in,
                            [this, completion = std::move(completion)](Timeline<Entry> timeline) {
                              AnyTimeline out{{}, timeline.policy};
                              for (auto& entry : timeline.entries)
                                out.entries.push_back(erase(std::move(entry)));
                              completion(std::move(out));
                            });
    }

   private:
    AnyEntry erase(Entry entry) const {
      AnyEntry out{entry.date, entrySummary(entry), {}};
      out.content = [content = content_, entry = std::move(entry)] { return content(entry); };
      return out;
    }
    Provider provider_;
    typename Provider::Intent intent_;
    Content content_;
  };

  std::string kind_;
  std::string displayName_;
  std::string description_;
  std::vector<WidgetFamily> families_;
  std::function<std::unique_ptr<WidgetInstance>(std::string_view)> makeInstance_;
};

class Widget {
 public:
  virtual ~Widget() = default;
  virtual IntentConfiguration body() const = 0;
};

// The widgets of one extension, in order.
class WidgetBundle {
 public:
  virtual ~WidgetBundle() = default;
  virtual std::vector<std::shared_ptr<const Widget>> body() const = 0;
};

}  // namespace platform::widgets
