/*
 * Runs placed widgets on the main run loop: each gets a placeholder, a snapshot and a first
 * timeline, and a timeline may plan later entries and the next request. place() turns a matching
 * configuration into a Placed; start() must follow, since it asks only the widgets placed by then.
 * Whatever is to be shown goes through makeCurrent(), and record() comes last because it copies
 * the request together with its picture name. Completions count only until the request that asked
 * for them has returned.
 */
#include "platform/widgets/WidgetHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::widgets {

namespace {

Error hostError(std::string message) { return Error("WidgetHost", 1, std::move(message)); }

double secondsBetween(WallTime from, WallTime to) {
  return std::chrono::duration<double>(to - from).count();
}

WallTime later(WallTime date, double seconds) {
  return date +
         std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
}

WidgetHost::Request newRequest(WallTime time, std::string widget, std::string kind) {
  WidgetHost::Request r;
  r.time = time;
  r.widget = std::move(widget);
  r.kind = std::move(kind);
  return r;
}

}  // namespace

std::string isoDate(WallTime date) {
  using namespace std::chrono;
  // floor keeps the remainder at 0 to 999 ms before 1970 too: half a second before the epoch is
  // second -1 plus 500 ms. Anything below a millisecond is dropped, so 0.4 ms prints no fraction.
  const auto whole = floor<seconds>(date);
  const auto millis = duration_cast<milliseconds>(date - whole).count();
  const std::time_t t = system_clock::to_time_t(whole);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[40];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out = buffer;
  if (millis != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    out += fraction;
  }
  return out + "Z";
}

Result<std::vector<PlacedWidget>> readPlacedWidgets(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return Result<std::vector<PlacedWidget>>::failure(hostError("cannot read " + file.string()));
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text yields a discarded value that is not an array, so it gets
  // the same refusal as a JSON object would.
  const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
  auto bad = [&](const std::string& why) {
    return Result<std::vector<PlacedWidget>>::failure(hostError(file.string() + ": " + why));
  };
  if (!json.is_array()) return bad("not a JSON list of placed widgets");
  std::vector<PlacedWidget> out;
  for (const auto& item : json) {
    // contains() must come before []: on a const JSON object, [] with a missing key is undefined.
    // One bad item fails the whole read, good ones included.
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string() ||
        !item.contains("kind") || !item["kind"].is_string() || !item.contains("family") ||
        !item["family"].is_string())
      return bad("each placed widget needs the texts \"id\", \"kind\" and \"family\"");
    PlacedWidget placed;
    placed.id = item["id"];
    placed.kind = item["kind"];
    const auto family = widgetFamilyFromString(item["family"].get<std::string>());
    if (!family) return bad("unknown family " + item["family"].get<std::string>());
    placed.family = *family;
    if (item.contains("intent")) placed.intent = item["intent"].dump();
    out.push_back(std::move(placed));
  }
  return Result<std::vector<PlacedWidget>>::success(std::move(out));
}

// Lives behind a unique_ptr because run loop tasks keep raw pointers to it while placed_ may grow.
// entryChanges also holds handles of changes that have already run, until the next timeline clears
// them.
struct WidgetHost::Placed {
  PlacedWidget widget;
  std::unique_ptr<WidgetInstance> instance;
  std::optional<dispatch::TaskHandle> nextTimeline;
  std::vector<dispatch::TaskHandle> entryChanges;
  size_t sequence = 0;
};

WidgetHost::WidgetHost(std::shared_ptr<const WidgetBundle> bundle, HostSettings settings)
    : bundle_(std::move(bundle)), widgets_(bundle_->body()), settings_(std::move(settings)) {
  // A floor of nothing would let a widget that asks to be reloaded at once
  // run its queries back to back without time ever moving.
  settings_.minimumReloadInterval =
      std::max(settings_.minimumReloadInterval, kSmallestReloadInterval);
  if (!settings_.outputFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(settings_.outputFolder, ec);
  }
}

// The planned timeline requests and entry changes hold this and a raw Placed pointer, so they are
// cancelled before either goes away.
WidgetHost::~WidgetHost() {
  auto& main = dispatch::RunLoop::main();
  for (auto& placed : placed_) {
    if (placed->nextTimeline) main.cancel(*placed->nextTimeline);
    for (const auto& handle : placed->entryChanges) main.cancel(handle);
  }
}

// Nothing is added until the checks have passed, so a refused id can be tried again. The first
// widget of the kind decides: if it refuses the family or the intent, the search ends.
Result<void> WidgetHost::place(const PlacedWidget& widget) {
  for (const auto& placed : placed_)
    if (placed->widget.id == widget.id)
      return Result<void>::failure(hostError("widget id " + widget.id + " is placed already"));
  for (const auto& w : widgets_) {
    IntentConfiguration configuration = w->body();
    if (configuration.kind() != widget.kind) continue;
    if (!configuration.supports(widget.family))
      return Result<void>::failure(hostError("widget " + widget.id + ": " + widget.kind +
                                             " does not offer the family " +
                                             std::string(toString(widget.family))));
    auto instance = configuration.makeInstance(widget.intent);
    if (!instance)
      return Result<void>::failure(
          hostError("widget " + widget.id + ": the intent " + widget.intent + " does not decode"));
    auto placed = std::make_unique<Placed>();
    placed->widget = widget;
    placed->instance = std::move(instance);
    placed_.push_back(std::move(placed));
    return Result<void>::success();
  }
  return Result<void>::failure(
      hostError("widget " + widget.id + ": no widget of kind " + widget.kind + " in the bundle"));
}

void WidgetHost::start() {
  for (auto& p : placed_) {
    Placed* placed = p.get();
    // One task per widget makes its three requests, which fixes the order in which they are
    // recorded.
    dispatch::RunLoop::main().async([this, placed] {
      showPlaceholder(*placed);
      requestSnapshot(*placed);
      requestTimeline(*placed);
    });
  }
}

TimelineProviderContext WidgetHost::context(const Placed& placed) const {
  TimelineProviderContext ctx;
  ctx.family = placed.widget.family;
  if (settings_.displaySize) ctx.displaySize = settings_.displaySize(placed.widget.family);
  return ctx;
}

void WidgetHost::showPlaceholder(Placed& placed) {
  Request request =
      newRequest(dispatch::Clock::current().wallNow(), placed.widget.id, "placeholder");
  const AnyEntry entry = placed.instance->placeholder(context(placed));
  request.completed = true;
  request.entry = entry.summary;
  makeCurrent(placed, entry, request);
  record(request);
}

// The completion writes to a local through a reference, so it may do so only until this function
// returns. The flag is shared because a provider can keep the completion longer; a late call finds
// it true and leaves the reference alone. Of two snapshots in time the last wins, whereas
// requestTimeline() keeps the first answer.
void WidgetHost::requestSnapshot(Placed& placed) {
  Request request = newRequest(dispatch::Clock::current().wallNow(), placed.widget.id, "snapshot");
  auto returned = std::make_shared<bool>(false);
  placed.instance->getSnapshot(context(placed), [&request, returned,
                                                 id = placed.widget.id](AnyEntry entry) {
    if (*returned) {
      std::fprintf(stderr, "widget %s: a snapshot completed after its request returned; ignored\n",
                   id.c_str());
      return;
    }
    request.completed = true;
    request.entry = entry.summary;
  });
  *returned = true;
  if (!request.completed)
    std::fprintf(stderr, "widget %s: the snapshot request returned without a snapshot\n",
                 placed.widget.id.c_str());
  record(request);
}

void WidgetHost::requestTimeline(Placed& placed) {
  // The handle stood for the request now running; left set, it would make scheduleTimeline()
  // cancel a task that has already begun.
  placed.nextTimeline.reset();
  const WallTime now = dispatch::Clock::current().wallNow();
  Request request = newRequest(now, placed.widget.id, "timeline");
  std::optional<AnyTimeline> timeline;
  auto returned = std::make_shared<bool>(false);
  placed.instance->getTimeline(context(placed), [&timeline, returned,
                                                 id = placed.widget.id](AnyTimeline answer) {
    if (*returned) {
      std::fprintf(stderr, "widget %s: a timeline completed after its request returned; ignored\n",
                   id.c_str());
      return;
    }
    if (!timeline) timeline = std::move(answer);
  });
  *returned = true;
  const WallTime floor = later(now, settings_.minimumReloadInterval);
  if (!timeline) {
    std::fprintf(stderr,
                 "widget %s: the timeline request returned without a timeline; asking again in "
                 "%g s\n",
                 placed.widget.id.c_str(), settings_.minimumReloadInterval);
    // Returns before the entry changes are cancelled, so those of the previous timeline stay
    // planned.
    request.reload = floor;
    scheduleTimeline(placed, floor);
    record(request);
    return;
  }
  request.completed = true;
  auto& entries = timeline->entries;
  // The code below needs date order: front() is logged and back() ends the timeline. Equal dates
  // keep the provider's order, and once due the later of them becomes current.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AnyEntry& a, const AnyEntry& b) { return a.date < b.date; });
  if (!entries.empty()) request.entry = entries.front().summary;
  std::optional<WallTime> reload;
  std::visit(
      [&](const auto& policy) {
        using P = std::decay_t<decltype(policy)>;
        if constexpr (std::is_same_v<P, TimelineReloadPolicy::After>) {
          request.policy = "after";
          // With a floor of 300 s, a date of now + 0 becomes now + 300, while now + 900 stays.
          reload = std::max(policy.date, floor);
        } else if constexpr (std::is_same_v<P, TimelineReloadPolicy::AtEnd>) {
          request.policy = "atEnd";
          // Entries at 0, 1200 and 2400 s give a reload at 2400. An empty timeline has no end, so
          // the floor is used.
          reload = entries.empty() ? floor : std::max(entries.back().date, floor);
        } else {
          request.policy = "never";
        }
      },
      timeline->policy.value());
  request.reload = reload;

  // The latest entry that is due becomes current now; later ones at their
  // dates. A new timeline replaces the changes the previous one planned.
  auto& main = dispatch::RunLoop::main();
  for (const auto& handle : placed.entryChanges) main.cancel(handle);
  placed.entryChanges.clear();
  // Points into entries, which must not change until makeCurrent() has used it. With entries at
  // -600, -60 and +300 s, the one at -60 ends up here and the one at +300 is posted.
  const AnyEntry* due = nullptr;
  for (const AnyEntry& entry : entries) {
    if (entry.date <= now) {
      due = &entry;
      continue;
    }
    Placed* p = &placed;
    // The entry is captured by copy, since the timeline is gone when the task runs.
    placed.entryChanges.push_back(main.postAfter(secondsBetween(now, entry.date), [this, p, entry] {
      Request change = newRequest(dispatch::Clock::current().wallNow(), p->widget.id, "entry");
      change.completed = true;
      change.entry = entry.summary;
      makeCurrent(*p, entry, change);
      record(change);
    }));
  }
  if (due) makeCurrent(placed, *due, request);
  // Posted after the entry changes: with atEnd the last entry and the reload can share a date, and
  // the new request cancels pending changes, so the entry has to run first.
  if (reload) scheduleTimeline(placed, *reload);
  record(request);
}

// Replaces a waiting request, so a widget has at most one. A date already past gives a delay of
// zero.
void WidgetHost::scheduleTimeline(Placed& placed, WallTime at) {
  auto& main = dispatch::RunLoop::main();
  if (placed.nextTimeline) main.cancel(*placed.nextTimeline);
  const double delay = std::max(0.0, secondsBetween(dispatch::Clock::current().wallNow(), at));
  Placed* p = &placed;
  placed.nextTimeline = main.postAfter(delay, [this, p] { requestTimeline(*p); });
}

// Without a renderer, a folder or a content closure the request keeps an empty picture. The number
// goes up before drawing, so a failure leaves a gap: 0001, then 0003 if the second fails.
void WidgetHost::makeCurrent(Placed& placed, const AnyEntry& entry, Request& request) {
  if (!settings_.render || settings_.outputFolder.empty() || !entry.content) return;
  char number[16];
  std::snprintf(number, sizeof number, "%04zu", ++placed.sequence);
  const std::string name = placed.widget.id + "-" + number + "-" + request.kind + ".png";
  ViewNode view;
  {
    // content() may read the family from the environment, so it must run inside this scope.
    ScopedEnvironmentValues environment({placed.widget.family});
    view = entry.content();
  }
  auto drawn = settings_.render(view, placed.widget.family, settings_.outputFolder / name);
  if (drawn.isFailure()) {
    std::fprintf(stderr, "widget %s: drawing %s failed: %s\n", placed.widget.id.c_str(),
                 name.c_str(), drawn.failureError().message().c_str());
    return;
  }
  ++pictures_;
  request.picture = name;
}

void WidgetHost::record(const Request& request) {
  requests_.push_back(request);
  if (settings_.outputFolder.empty()) return;
  nlohmann::json line = {{"time", isoDate(request.time)},
                         {"widget", request.widget},
                         {"request", request.kind},
                         {"completed", request.completed},
                         {"entry", request.entry},
                         {"reload", request.reload ? nlohmann::json(isoDate(*request.reload))
                                                   : nlohmann::json(nullptr)}};
  if (!request.policy.empty()) line["policy"] = request.policy;
  if (!request.picture.empty()) line["picture"] = request.picture;
  // Appending keeps the lines that earlier hosts wrote to the same folder.
  std::ofstream out(settings_.outputFolder / "requests.jsonl", std::ios::app);
  out << line.dump() << '\n';
}

}  // namespace platform::widgets
