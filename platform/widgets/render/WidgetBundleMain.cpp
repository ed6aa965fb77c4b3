/*
 * Turns a command line into one run of a widget bundle: the first argument picks the command, the
 * rest become options, and a Program built on the bundle carries it out. Single requests resolve
 * the options to a configuration, a family and an instance and print what the provider hands to a
 * callback; the drawing commands go on to build the entry's content, lay it out and write a PNG.
 * Drawing takes the text measurer and the scale from the installed ui::Context, so a profile has
 * to be installed first. The context is uninstalled when the command ends.
 */
#include "platform/widgets/render/WidgetBundleMain.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/WidgetHost.h"
#include "platform/widgets/WidgetSizes.h"
#include "platform/widgets/render/WidgetRenderer.h"

namespace platform::widgets {

namespace {

constexpr const char* kUsage =
    "usage: stilora-widget widgets\n"
    "       stilora-widget placeholder|snapshot|timeline --kind K --family small|medium "
    "[--interval N]\n"
    "       stilora-widget render --kind K --family F [--placeholder] [--profile 390x844@3] "
    "[--style light|dark] --out F.png [--layout F.json]\n"
    "       stilora-widget render-all --out DIR\n"
    "       stilora-widget host --config placed.json --out DIR [--min-reload S] "
    "[--virtual-time 3h] [--profile P]\n";

struct Options {
  // Keyed by the name without its two dashes; a repeated option keeps its last value.
  std::map<std::string, std::string> values;
  bool placeholder = false;

  std::optional<std::string> get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// An option other than --placeholder takes the next argument as its value, whatever that looks
// like: "--out --kind" stores "--kind" under "out". A bare word, or a name with nothing after it,
// gives no options at all, which the caller answers with the usage text. Names are not checked
// here; a command looks up the ones it knows.
std::optional<Options> parseOptions(int argc, char** argv, int from) {
  Options out;
  for (int i = from; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--placeholder") {
      out.placeholder = true;
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      out.values[arg.substr(2)] = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Returns the status for a usage error, so that a command can end with "return usage()"; fail()
// does the same for status 1.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "stilora-widget: %s\n", message.c_str());
  return 1;
}

void print(const nlohmann::json& json) { std::printf("%s\n", json.dump(2).c_str()); }

// "3h", "90m", "45s" or plain seconds; absent for anything else.
std::optional<double> parseDuration(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  std::string number = text;
  switch (text.back()) {
    case 'h':
      unit = 3600;
      number.pop_back();
      break;
    case 'm':
      unit = 60;
      number.pop_back();
      break;
    case 's':
      number.pop_back();
      break;
    // No unit letter: the whole text is the number, in seconds.
    default:
      break;
  }
  // stod stops at the first character it cannot use, so `used` must reach the end of the number:
  // "1.5h" gives 1.5 * 3600 = 5400, while "3xh" leaves the x over and is refused. It also reads
  // "inf" and "nan", which the isfinite test turns away. It throws when there is no number, as in
  // "h", or when the number is out of range.
  try {
    size_t used = 0;
    const double value = std::stod(number, &used);
    if (used != number.size() || !std::isfinite(value) || value < 0) return std::nullopt;
    return value * unit;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class Program {
 public:
  explicit Program(std::shared_ptr<const WidgetBundle> bundle)
      : bundle_(std::move(bundle)), widgets_(bundle_->body()) {}

  // Evaluates the widgets' bodies in bundle order until a kind matches; if two widgets share a
  // kind, the first one answers.
  std::optional<IntentConfiguration> configuration(const std::string& kind) const {
    for (const auto& widget : widgets_) {
      IntentConfiguration c = widget->body();
      if (c.kind() == kind) return c;
    }
    return std::nullopt;
  }

  int listWidgets() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& widget : widgets_) {
      const IntentConfiguration c = widget->body();
      nlohmann::json families = nlohmann::json::array();
      for (WidgetFamily f : c.families()) families.push_back(toString(f));
      list.push_back({{"kind", c.kind()},
                      {"displayName", c.displayName()},
                      {"description", c.description()},
                      {"families", families}});
    }
    print(list);
    return 0;
  }

  // The configuration, family and provider that a request names; prints why
  // not and gives the exit status otherwise.
  struct Target {
    std::optional<IntentConfiguration> configuration;
    WidgetFamily family = WidgetFamily::systemSmall;
    std::unique_ptr<WidgetInstance> instance;
  };
  // A missing --kind or --family gives 2 through usage(); a request that is refused later gives 1
  // with a message. The checks go from kind to family to interval to intent, and the first that
  // fails is the one reported. Callers test for the int before they touch the Target.
  std::variant<Target, int> target(const Options& options) const {
    const auto kind = options.get("kind");
    const auto familyText = options.get("family");
    if (!kind || !familyText) return usage();
    Target t;
    t.configuration = configuration(*kind);
    if (!t.configuration) return fail("no widget of kind " + *kind);
    const auto family = widgetFamilyFromString(*familyText);
    if (!family) return fail("unknown family " + *familyText);
    // Knowing the family's name is not enough, as each configuration offers its own set.
    if (!t.configuration->supports(*family))
      return fail(*kind + " does not offer the family " + std::string(toString(*family)));
    t.family = *family;
    // Without --interval the intent is an empty JSON object; "--interval 30" makes it
    // {"interval":30}.
    std::string intent = "{}";
    if (auto interval = options.get("interval")) {
      try {
        size_t used = 0;
        // stoll reads a leading number and ignores the rest, so the length is compared as well:
        // "15m" uses 2 of 3 characters and is refused. Text without a number, or one too large for
        // a long long, throws and ends in the same message.
        const long long minutes = std::stoll(*interval, &used);
        if (used != interval->size()) return fail("the interval must be a whole number");
        intent = nlohmann::json{{"interval", minutes}}.dump();
      } catch (const std::exception&) {
        return fail("the interval must be a whole number");
      }
    }
    t.instance = t.configuration->makeInstance(intent);
    if (!t.instance) return fail("the intent " + intent + " does not decode");
    return t;
  }

  // A kind other than "placeholder" and "snapshot" is handled as a timeline; runWidgetBundle
  // passes on just these three.
  int request(const std::string& kind, const Options& options) const {
    auto made = target(options);
    if (auto* status = std::get_if<int>(&made)) return *status;
    Target& t = std::get<Target>(made);
    TimelineProviderContext context;
    context.family = t.family;
    // Requests take no profile, so the provider is told the size on the default one: 158 by 158
    // for small, 338 by 158 for medium. A family without a size gets a default Size.
    context.displaySize = widgetSize("390x844@3", t.family).value_or(ui::Size{});
    nlohmann::json out = {
        {"kind", t.configuration->kind()}, {"family", toString(t.family)}, {"request", kind}};
    // Set inside the callbacks and read right after the call, so a provider that has not answered
    // by the time its call returns is reported as "completed": false, with exit status 1.
    bool completed = false;
    if (kind == "placeholder") {
      out["entry"] = t.instance->placeholder(context).summary;
      completed = true;
    } else if (kind == "snapshot") {
      t.instance->getSnapshot(context, [&](AnyEntry entry) {
        out["entry"] = entry.summary;
        completed = true;
      });
    } else {
      t.instance->getTimeline(context, [&](AnyTimeline timeline) {
        nlohmann::json entries = nlohmann::json::array();
        for (const AnyEntry& e : timeline.entries) entries.push_back(e.summary);
        out["entries"] = entries;
        // The first entry is repeated under "entry", the key that the other two requests use; an
        // empty timeline gives null there.
        out["entry"] = entries.empty() ? nlohmann::json(nullptr) : entries.front();
        // The policy is a variant, and the branch is chosen at compile time for each alternative,
        // since the date is read from After alone. "reload" is therefore present just when the
        // policy is "after".
        std::visit(
            [&](const auto& policy) {
              using P = std::decay_t<decltype(policy)>;
              if constexpr (std::is_same_v<P, TimelineReloadPolicy::After>) {
                out["policy"] = "after";
                out["reload"] = isoDate(policy.date);
              } else if constexpr (std::is_same_v<P, TimelineReloadPolicy::AtEnd>) {
                out["policy"] = "atEnd";
              } else {
                out["policy"] = "never";
              }
            },
            timeline.policy.value());
        completed = true;
      });
    }
    out["completed"] = completed;
    print(out);
    return completed ? 0 : 1;
  }

  // Installs a context for the profile with Pango's measurer.
  static std::optional<ui::DeviceProfile> useProfile(const std::string& name) {
    auto profile = ui::DeviceProfile::builtin(name);
    // Testing the small family is enough, because a row of the size table holds both sizes. A
    // built-in profile without a row is refused here, before the installed context is touched.
    if (!profile || !widgetSize(name, WidgetFamily::systemSmall)) return std::nullopt;
    auto context = std::make_shared<ui::Context>(*profile);
    context->setTextMeasurer(std::make_shared<ui::render::PangoTextMeasurer>());
    ui::Context::install(context);
    return profile;
  }

  // Call useProfile with the same profile first: the size comes from profileName, but the measurer
  // and the scale come from the current context. With a scale of 3, a small widget of 158 points
  // becomes 474 pixels a side. The record is handed back so that the caller can also write it out
  // as JSON.
  static Result<LayoutRecord> draw(const ViewNode& view, WidgetFamily family,
                                   const std::string& profileName, ui::UserInterfaceStyle style,
                                   const std::filesystem::path& file) {
    const auto size = widgetSize(profileName, family);
    if (!size) return Result<LayoutRecord>::failure(Error("WidgetRenderer", 1, "no widget size"));
    LayoutRecord record = layout(view, *size, family, ui::Context::current().textMeasurer());
    auto written = render::writePng(record, file, style, ui::Context::current().profile().scale);
    if (written.isFailure()) return Result<LayoutRecord>::failure(written.failureError());
    return Result<LayoutRecord>::success(std::move(record));
  }

  // The entry a picture shows: the placeholder, or the first entry of a
  // timeline.
  static std::optional<AnyEntry> entryFor(const WidgetInstance& instance, WidgetFamily family,
                                          bool placeholder, const std::string& profile) {
    TimelineProviderContext context;
    context.family = family;
    context.displaySize = widgetSize(profile, family).value_or(ui::Size{});
    if (placeholder) return instance.placeholder(context);
    std::optional<AnyEntry> out;
    // The callback has to run during this call, as `out` is returned straight after it. An empty
    // timeline leaves it without a value, which callers report as a failure.
    instance.getTimeline(context, [&](AnyTimeline timeline) {
      if (!timeline.entries.empty()) out = std::move(timeline.entries.front());
    });
    return out;
  }

  static ViewNode contentOf(const AnyEntry& entry, WidgetFamily family) {
    // Holds the family in the environment for the length of this function, so it is in force while
    // content() builds the view.
    ScopedEnvironmentValues environment({family});
    return entry.content();
  }

  int renderOne(const Options& options) const {
    const auto out = options.get("out");
    if (!out) return usage();
    const std::string profileName = options.get("profile").value_or("390x844@3");
    const std::string styleName = options.get("style").value_or("light");
    if (styleName != "light" && styleName != "dark") return fail("unknown style " + styleName);
    const auto style =
        styleName == "dark" ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light;
    // Comes before draw, which reads the installed context.
    if (!useProfile(profileName)) return fail("no widget sizes for the profile " + profileName);
    auto made = target(options);
    if (auto* status = std::get_if<int>(&made)) return *status;
    Target& t = std::get<Target>(made);
    const auto entry = entryFor(*t.instance, t.family, options.placeholder, profileName);
    if (!entry) return fail("the timeline request gave no entry");
    auto drawn = draw(contentOf(*entry, t.family), t.family, profileName, style, *out);
    if (drawn.isFailure()) return fail(drawn.failureError().message());
    // Written from the very record that was drawn and for the same style, so the JSON describes
    // the picture just made. This happens after the picture, so a failure here leaves the PNG in
    // place.
    if (auto layoutFile = options.get("layout")) {
      ui::TraitCollection traits = ui::TraitCollection::withUserInterfaceStyle(style);
      std::ofstream file(*layoutFile, std::ios::binary | std::ios::trunc);
      file << drawn.successValue().toJson(traits).dump(2) << '\n';
      // A failed open leaves the stream in a failed state and makes the write do nothing, so one
      // check here covers both.
      if (!file) return fail("cannot write " + *layoutFile);
    }
    print({{"picture", *out}, {"entry", entry->summary}});
    return 0;
  }

  int renderAll(const Options& options) const {
    const auto out = options.get("out");
    if (!out) return usage();
    std::error_code ec;
    std::filesystem::create_directories(*out, ec);
    nlohmann::json written = nlohmann::json::array();
    for (const std::string& profile : widgetProfiles()) {
      // Replaces the context of the profile before, so that each profile's pictures get its own
      // scale.
      useProfile(profile);
      for (const auto& widget : widgets_) {
        const IntentConfiguration c = widget->body();
        // The part after the last dot: "a.b.Clock" becomes "Clock". Without a dot rfind gives
        // npos, and npos + 1 wraps to 0, which keeps the whole kind.
        const std::string shortKind = c.kind().substr(c.kind().rfind('.') + 1);
        for (WidgetFamily family : c.families()) {
          auto instance = c.makeInstance("{}");
          for (bool placeholder : {true, false}) {
            const auto entry = entryFor(*instance, family, placeholder, profile);
            if (!entry) return fail(c.kind() + ": the timeline request gave no entry");
            // Built once for each entry and drawn twice; the style comes in at drawing, not while
            // the view is built.
            const ViewNode view = contentOf(*entry, family);
            for (const auto& [style, styleName] :
                 {std::pair{ui::UserInterfaceStyle::light, "light"},
                  std::pair{ui::UserInterfaceStyle::dark, "dark"}}) {
              // Cuts the six letters of "system" and lowers the next one: "systemSmall" becomes
              // "Small" and then "small". The arithmetic relies on that letter being an ASCII
              // capital.
              std::string familyName(toString(family).substr(6));
              familyName[0] = static_cast<char>(familyName[0] - 'A' + 'a');
              // Kind, family, profile, style and entry all go into the name, so the pictures of
              // one widget do not overwrite each other, as in
              // "Clock-small-390x844@3-dark-live.png".
              const std::string name = shortKind + "-" + familyName + "-" + profile + "-" +
                                       styleName + "-" + (placeholder ? "placeholder" : "live") +
                                       ".png";
              const auto file = std::filesystem::path(*out) / name;
              auto drawn = draw(view, family, profile, style, file);
              if (drawn.isFailure()) return fail(name + ": " + drawn.failureError().message());
              written.push_back(file.string());
            }
          }
        }
      }
    }
    ui::Context::install(nullptr);
    print(written);
    return 0;
  }

  // Options are read and checked before the host is made, so a bad one ends the run before a
  // widget is placed. With --virtual-time the run covers that span and prints a summary; without
  // it the main run loop takes over.
  int host(const Options& options) const {
    const auto config = options.get("config");
    const auto out = options.get("out");
    if (!config || !out) return usage();
    const std::string profileName = options.get("profile").value_or("390x844@3");
    if (!useProfile(profileName)) return fail("no widget sizes for the profile " + profileName);
    auto placed = readPlacedWidgets(*config);
    if (placed.isFailure()) return fail(placed.failureError().message());
    HostSettings settings;
    if (auto floor = options.get("min-reload")) {
      const auto seconds = parseDuration(*floor);
      if (!seconds) return fail("--min-reload takes a duration such as 300 or 5m");
      settings.minimumReloadInterval = *seconds;
    }
    settings.outputFolder = *out;
    // Both callbacks hold their own copy of the profile name, so they do not depend on this
    // function's variables after the settings are moved into the host.
    settings.displaySize = [profileName](WidgetFamily family) {
      return widgetSize(profileName, family).value_or(ui::Size{});
    };
    // The host's pictures are drawn in the light style. The layout record is dropped, and just
    // success or the error goes back.
    settings.render = [profileName](const ViewNode& view, WidgetFamily family,
                                    const std::filesystem::path& file) -> Result<void> {
      auto drawn = draw(view, family, profileName, ui::UserInterfaceStyle::light, file);
      if (drawn.isFailure()) return Result<void>::failure(drawn.failureError());
      return Result<void>::success();
    };
    std::optional<double> span;
    if (auto text = options.get("virtual-time")) {
      span = parseDuration(*text);
      if (!span) return fail("--virtual-time takes a duration such as 3h, 90m or 600");
    }
    // Declared before the host and so destroyed after it: virtual time is in place while the host
    // is built, runs and is torn down. It stays empty for a run in real time.
    std::optional<dispatch::ScopedVirtualTime> virtualTime;
    if (span) {
      virtualTime.emplace();
      // Dates in the log read as today's; the schedule does not depend on it.
      virtualTime->executor().clock().setWallStart(
          std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    }
    WidgetHost host(bundle_, std::move(settings));
    // All widgets are placed before the host starts; the first that cannot be placed ends the run.
    for (const PlacedWidget& widget : placed.successValue()) {
      auto done = host.place(widget);
      if (done.isFailure()) return fail(done.failureError().message());
    }
    host.start();
    if (!span) {
      dispatch::RunLoop::main().run();
      return 0;
    }
    // Requests at the span's end belong to the next span.
    virtualTime->advance(std::nextafter(*span, 0.0));
    print({{"requests", host.requests().size()}, {"pictures", host.picturesWritten()}});
    return 0;
  }

 private:
  // Must stay declared before widgets_: members are initialised in this order, and widgets_ is
  // filled from bundle_->body() once the constructor's parameter has been moved from.
  std::shared_ptr<const WidgetBundle> bundle_;
  std::vector<std::shared_ptr<const Widget>> widgets_;
};

}  // namespace

int runWidgetBundle(std::shared_ptr<const WidgetBundle> bundle, int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  const auto options = parseOptions(argc, argv, 2);
  if (!options) return usage();
  Program program(std::move(bundle));
  // The value for an unknown command, where usage() is called just for its text.
  int status = 2;
  if (command == "widgets")
    status = program.listWidgets();
  else if (command == "placeholder" || command == "snapshot" || command == "timeline")
    status = program.request(command, *options);
  else if (command == "render")
    status = program.renderOne(*options);
  else if (command == "render-all")
    status = program.renderAll(*options);
  else if (command == "host")
    status = program.host(*options);
  else
    usage();
  // Reached after success and failure alike, so a command may return early without uninstalling
  // the context it installed.
  ui::Context::install(nullptr);
  return status;
}

}  // namespace platform::widgets
