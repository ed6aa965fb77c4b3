/*
 * Serves the keyboard simulator to one browser page at a time on 127.0.0.1. The server's threads
 * check requests and queue inputs; the thread that calls run() takes them out, applies them to the
 * simulator and publishes a picture with its state. Queue, session and published frame are shared
 * under one mutex, and one condition variable wakes both the event streams and the loop. bind()
 * has to come before run(), because it publishes the first frame, whose size limits touches, and
 * starts the listening thread.
 */
#include "apps/stilora-keyboard/web/WebServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "apps/stilora-keyboard/Commands.h"
#include "apps/stilora-keyboard/Simulator.h"
#include "apps/stilora-keyboard/StatePrinter.h"
#include "apps/stilora-keyboard/ViewProbe.h"
#include "apps/stilora-keyboard/web/Page.h"
#include "platform/host/TextInputTraits.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Window.h"

namespace stilorakeyboard {

namespace {

using platform::Result;

// The text reaches the page as the body of a 400 answer from /input.
Result<WebInput> refuse(const std::string& why) {
  return Result<WebInput>::failure(platform::Error::text(why));
}

// A field's text and the like: bounded so that a page cannot make the
// simulator hold megabytes.
constexpr size_t kTextLimit = 2000;

// Accepts 0 to 2000 inclusive. The type test comes first because get throws on a value that is not
// a number; 3.0 is refused since JSON reads it as a float.
bool isCount(const nlohmann::json& value) {
  return value.is_number_integer() && value.get<int64_t>() >= 0 &&
         value.get<int64_t>() <= int64_t(kTextLimit);
}

}  // namespace

// Tests the type of each field before converting it, since a conversion from the wrong type
// throws. Whoever applies the input relies on these checks and does not repeat them. The view size
// is that of the last published frame.
Result<WebInput> parseWebInput(const std::string& body, double viewWidth, double viewHeight) {
  // With exceptions turned off, a malformed body comes back as a discarded value, which the next
  // line tests.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return refuse("not a JSON object");
  const auto kind = json.find("kind");
  if (kind == json.end() || !kind->is_string()) return refuse("no kind");
  WebInput input;
  const std::string name = *kind;
  if (name == "down" || name == "move" || name == "up") {
    input.kind = name == "down"   ? WebInput::Kind::down
                 : name == "move" ? WebInput::Kind::move
                                  : WebInput::Kind::up;
    const auto x = json.find("x"), y = json.find("y");
    if (x == json.end() || y == json.end() || !x->is_number() || !y->is_number())
      return refuse("a touch needs x and y");
    // The limits below leave one whole view beyond each edge: with a width of 390, x may run from
    // -390 to 780.
    input.x = *x;
    input.y = *y;
    // A finger may slide off the picture; it may not go far.
    if (!std::isfinite(input.x) || !std::isfinite(input.y) || input.x < -viewWidth ||
        input.x > 2 * viewWidth || input.y < -viewHeight || input.y > 2 * viewHeight)
      return refuse("the touch is outside the window");
    return Result<WebInput>::success(input);
  }
  if (name == "key") {
    const auto text = json.find("text");
    if (text == json.end() || !text->is_string()) return refuse("a key needs text");
    input.kind = WebInput::Kind::key;
    input.text = *text;
    // These two names pass before the length test, which would refuse them as more than one
    // character.
    if (input.text == "backspace" || input.text == "return")
      return Result<WebInput>::success(input);
    // One character: one to four UTF-8 bytes, no control character.
    const auto& t = input.text;
    // An empty text gets lead 0 so that t[0] is not used; the test below then refuses it.
    const unsigned char lead = t.empty() ? 0 : static_cast<unsigned char>(t[0]);
    // The lead byte tells how long the character is. "é" is C3 A9: the lead 0xC3 needs 2 bytes and
    // the size is 2, so it passes. "ab" starts with 0x61, needs 1 and has 2, so it is refused.
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (t.empty() || t.size() != need || lead < 0x20 || lead == 0x7F || (lead & 0xC0) == 0x80)
      return refuse("a key is one character");
    return Result<WebInput>::success(input);
  }
  if (name == "appearance") {
    const auto dark = json.find("dark");
    if (dark == json.end() || !dark->is_boolean()) return refuse("appearance needs dark");
    input.kind = WebInput::Kind::appearance;
    input.dark = *dark;
    return Result<WebInput>::success(input);
  }
  if (name == "configure") {
    // Another device, host field or services: every field is given and
    // checked against the fixed choices, so nothing names a file.
    input.kind = WebInput::Kind::configure;
    // The tests run left to right: type, then length, then the lookup, so an overlong name is not
    // looked up. reconfigure dereferences the same lookup without testing it.
    const auto profile = json.find("profile");
    if (profile == json.end() || !profile->is_string() || profile->get<std::string>().size() > 40 ||
        !platform::ui::DeviceProfile::builtin(*profile))
      return refuse("configure needs a built-in profile");
    const auto services = json.find("services");
    if (services == json.end() || !services->is_string() ||
        (*services != "none" && *services != "local" && *services != "config"))
      return refuse("services is one of none, local, config");
    const auto host = json.find("host");
    if (host == json.end() || !host->is_object()) return refuse("configure needs a host");
    const auto type = host->find("keyboardType");
    if (type == host->end() || !type->is_string() || type->get<std::string>().size() > 40 ||
        !platform::host::keyboardTypeFromString(type->get<std::string>()))
      return refuse("keyboardType is a keyboard type's name");
    // Each flag must be present as a real boolean; 0 or "true" is refused. reconfigure reads all
    // four without a test.
    for (const char* flag : {"secure", "fullAccess", "emptyEdges", "replacementCharacter"}) {
      const auto value = host->find(flag);
      if (value == host->end() || !value->is_boolean())
        return refuse(std::string(flag) + " is true or false");
    }
    // 0 is a valid answer and means no lag: reconfigure then removes the quirk.
    const auto lag = host->find("lagTurns");
    if (lag == host->end() || !lag->is_number_integer() || lag->get<int64_t>() < 0 ||
        lag->get<int64_t>() > 20)
      return refuse("lagTurns is 0 to 20");
    // host is copied whole, so extra keys in it travel along, but reconfigure reads just the ones
    // checked above.
    input.args = {{"profile", *profile}, {"services", *services}, {"host", *host}};
    return Result<WebInput>::success(input);
  }
  if (name == "command") {
    const auto verb = json.find("verb");
    if (verb == json.end() || !verb->is_string()) return refuse("a command needs a verb");
    const std::string v = *verb;
    // Returns a pointer into json, or null when the key is absent, so it may be used only while
    // json lives.
    const auto get = [&](const char* key) -> const nlohmann::json* {
      const auto at = json.find(key);
      return at == json.end() ? nullptr : &*at;
    };
    input.kind = WebInput::Kind::command;
    // args is built up field by field, so only values that passed a check reach the queue.
    input.args = {{"verb", v}};
    if (v == "user-text") {
      const auto* text = get("text");
      if (!text || !text->is_string() || text->get<std::string>().size() > kTextLimit)
        return refuse("user-text needs a text of at most 2000 bytes");
      input.args["text"] = *text;
    } else if (v == "user-cursor" || v == "user-tap") {
      const auto* at = get("at");
      // The position is held to the general limit here, not to the length of the text now in the
      // field.
      if (!at || !isCount(*at)) return refuse(v + " needs a position");
      input.args["at"] = *at;
    } else if (v == "user-select") {
      const auto *from = get("from"), *to = get("to");
      if (!from || !to || !isCount(*from) || !isCount(*to))
        return refuse("user-select needs two positions");
      input.args["from"] = *from;
      input.args["to"] = *to;
    } else if (v == "language") {
      const auto* language = get("language");
      if (!language || !language->is_string() ||
          (*language != "en" && *language != "de" && *language != "es"))
        return refuse("language is one of en, de, es");
      input.args["language"] = *language;
    } else if (v == "suggest") {
      const auto* at = get("at");
      if (!at || !at->is_number_integer() || at->get<int>() < 0 || at->get<int>() > 2)
        return refuse("suggest needs 0, 1 or 2");
      // undo and keep need nothing but the verb; a verb not named in this chain ends in the
      // refusal below.
      input.args["at"] = *at;
    } else if (v != "undo" && v != "keep") {
      // The name is cut to 40 bytes so that a long one is not echoed in full.
      return refuse("no command \"" + v.substr(0, 40) + "\"");
    }
    return Result<WebInput>::success(input);
  }
  return refuse("no kind \"" + name.substr(0, 40) + "\"");
}

// The reverse of the mapping in reconfigure; the three names must match there and in
// parseWebInput.
const char* servicesName(Services services) {
  switch (services) {
    case Services::none:
      return "none";
    case Services::local:
      return "local";
    case Services::config:
      return "config";
  }
  return "none";
}

// The setup the page shows and sends back.
nlohmann::json setupJson(const SimulatorOptions& options) {
  // Unset traits are shown by their defaults, and a missing lag quirk as 0 turns. emptyEdges
  // stands for two quirks and is true only when both are on; reconfigure sets both from this one
  // flag.
  const auto& host = options.host;
  return {{"profile", options.profile.name},
          {"profiles", platform::ui::DeviceProfile::builtinNames()},
          {"services", servicesName(options.services)},
          {"configServices", options.configPath.has_value()},
          {"host",
           {{"keyboardType", platform::host::toString(host.traits.keyboardType.value_or(
                                 platform::host::KeyboardType::defaultType))},
            {"secure", host.traits.isSecureTextEntry.value_or(false)},
            {"fullAccess", host.hasFullAccess},
            {"lagTurns", host.quirks.lag ? host.quirks.lag->turns.value_or(0) : 0},
            {"emptyEdges", host.quirks.emptyBeforeAtStart && host.quirks.emptyAfterAtEnd},
            {"replacementCharacter", host.quirks.leadingReplacementCharacter}}}};
}

// The simulator, the commands and the fields marked as the simulator thread's are used without the
// lock, so they must stay on the thread that calls bind() and run(). The fields from inputs to
// notice are shared with the request handlers and need the mutex.
struct WebServer::Impl {
  std::unique_ptr<Simulator> simulator;
  // Handed to each new Commands; nothing here closes it.
  std::FILE* transcript;
  std::unique_ptr<Commands> commands;
  httplib::Server server;
  std::thread thread;
  // Written once in bind() before the listening thread starts, and only read afterwards, so it
  // needs no lock.
  int port = 0;
  // Taken from the layout of the last published frame, under the lock, to limit touches in /input.
  double viewWidth = 0, viewHeight = 0;

  std::mutex mutex;
  std::condition_variable changed;  // a new frame or input, or stopping
  std::deque<WebInput> inputs;
  bool stopping = false;
  // Goes up by one with each published change. A stream remembers the version it sent last and
  // compares.
  uint64_t version = 0;
  std::string png;
  nlohmann::json state;    // what the page shows beside the picture
  nlohmann::json layout;   // the views' frames in the picture
  // Empty until the page is first served. Each time the page is served a new token replaces it, so
  // a page loaded earlier can no longer send input.
  std::string session;     // the browser session that may send input
  // While this is above 0, the page and further streams are answered with 409.
  int streams = 0;         // open event streams
  bool dark = false;       // the appearance asked for
  bool frameDark = false;  // the appearance of the frame published

  nlohmann::json setup;               // the simulator's setup, as published
  std::optional<std::string> notice;  // why the last setup was refused
  // The same on the simulator's thread, published with the next frame.
  nlohmann::json setupNow;
  std::optional<std::string> noticeNow;
  // The pixels of the frame published last (simulator thread).
  std::vector<uint32_t> drawnPixels;
  // Compared along with the pixel count, because 3 by 4 and 2 by 6 both hold 12 pixels.
  uint32_t drawnWidth = 0;

  // Members are initialised in the order they are declared, so simulator is ready for commands and
  // setupNow. They use the member because s is empty after the move.
  Impl(std::unique_ptr<Simulator> s, std::FILE* t)
      : simulator(std::move(s)),
        transcript(t),
        commands(std::make_unique<Commands>(*simulator, OutputOptions{}, transcript)),
        setupNow(setupJson(simulator->options())) {}

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  // 32 hex digits of 4 bits each give 128 random bits. The remainder by 16 picks one of the 16
  // digits.
  static std::string newSession() {
    std::random_device random;
    std::string out;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) out += hex[random() % 16];
    return out;
  }

  // Only the page's own origin, reached by the address the server bound:
  // a page elsewhere, or a name that resolves here, gets nothing.
  bool allowed(const httplib::Request& request, httplib::Response& response) const {
    const std::string host = request.get_header_value("Host");
    if (host != "127.0.0.1:" + std::to_string(port)) {
      response.status = 421;
      response.set_content("wrong host\n", "text/plain");
      return false;
    }
    // Browsers leave Origin out of ordinary page loads, so its absence has to be accepted.
    if (request.has_header("Origin") && request.get_header_value("Origin") != origin()) {
      response.status = 403;
      response.set_content("cross-origin requests are refused\n", "text/plain");
      return false;
    }
    // "none" is what a browser sends when the user opens the address directly. Clients that do not
    // send the header pass this test.
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && site != "none") {
      response.status = 403;
      response.set_content("cross-origin requests are refused\n", "text/plain");
      return false;
    }
    return true;
  }

  void routes() {
    server.set_payload_max_length(16 * 1024);
    // Runs before routing; Handled ends the request with the answer that allowed() has already
    // filled in.
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          return allowed(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                            : httplib::Server::HandlerResponse::Handled;
        });
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      // An open stream marks the simulator as held. Serving the page here would replace the
      // session and cut off the page in use.
      if (streams > 0) {
        response.status = 409;
        response.set_content(std::string(webInUsePage()), "text/html; charset=utf-8");
        return;
      }
      session = newSession();
      std::string page(webPage());
      const std::string marker = "SESSION_TOKEN";
      page.replace(page.find(marker), marker.size(), session);
      // A cached copy would carry an old token, and its inputs would be refused.
      response.set_header("Cache-Control", "no-store");
      response.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/frame.png", [this](const httplib::Request&, httplib::Response& response) {
      // The picture is copied into the response under the lock, so publish() cannot replace it
      // halfway.
      std::lock_guard lock(mutex);
      response.set_header("Cache-Control", "no-store");
      response.set_content(png, "image/png");
    });
    server.Get("/state", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      response.set_content(snapshot().dump(), "application/json");
    });
    server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
      {
        // Test and increment share one lock, so two requests arriving together cannot both find
        // streams at 0.
        std::lock_guard lock(mutex);
        if (request.get_param_value("session") != session || streams > 0) {
          response.status = 409;
          response.set_content("in use\n", "text/plain");
          return;
        }
        ++streams;
      }
      // The provider runs after this handler has returned, so the last version sent lives on the
      // heap. It starts at 0, and bind() has normally published version 1 by then, so a new stream
      // gets the state at once.
      auto sent = std::make_shared<uint64_t>(0);
      response.set_header("Cache-Control", "no-store");
      // The server calls the first function again and again until it returns false or the
      // connection ends. The second one runs at the end and gives the place back.
      response.set_chunked_content_provider(
          "text/event-stream",
          [this, sent](size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(1),
                             [&] { return stopping || version != *sent; });
            if (stopping) return false;
            std::string message;
            // Only the newest state is sent: if the version went from 4 to 7 since the last
            // message, one message with 7 goes out.
            if (version != *sent) {
              *sent = version;
              // dump() without indentation stays on one line, which an event's data line needs;
              // the empty line ends the event.
              message = "data: " + snapshot().dump() + "\n\n";
            } else {
              // A line that starts with a colon is a comment in an event stream, so the page sees
              // nothing of it.
              message = ": idle\n\n";  // finds a closed connection
            }
            // The write may block on a slow browser, and holding the lock meanwhile would stall
            // the simulator thread and the other handlers.
            lock.unlock();
            return sink.write(message.data(), message.size());
          },
          [this](bool) {
            std::lock_guard lock(mutex);
            // A closed tab shows up only when a write fails. The idle message each second brings
            // that about, and then the page can be served again.
            --streams;
          });
    });
    server.Post("/input", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      // Parsed under the lock because it reads the view size. The refusals then go in the order
      // session, content, queue.
      auto input = parseWebInput(request.body, viewWidth, viewHeight);
      // Before any page is served the session is empty, and so is a missing header; the second
      // test keeps those two from matching.
      if (request.get_header_value("X-Session") != session || session.empty()) {
        response.status = 409;
        response.set_content("another page holds the simulator\n", "text/plain");
        return;
      }
      if (input.isFailure()) {
        response.status = 400;
        response.set_content(input.failureError().message() + "\n", "text/plain");
        return;
      }
      // Bounds the memory used while the simulator thread is busy, for instance with a restart.
      if (inputs.size() >= kQueueLimit) {
        response.status = 503;
        response.set_content("too many inputs waiting\n", "text/plain");
        return;
      }
      inputs.push_back(input.successValue());
      // Streams wait on the same condition variable as run(), so waking just one waiter could miss
      // the loop.
      changed.notify_all();
      // 202 says that the input is queued, not that it has run; its effect arrives through the
      // event stream.
      response.status = 202;
      response.set_content("{}", "application/json");
    });
  }

  // Under the lock.
  nlohmann::json snapshot() const {
    // notice becomes JSON null when there is none, so the key is present in each message.
    return {{"version", version},
            {"state", state},
            {"setup", setup},
            {"notice", notice ? nlohmann::json(*notice) : nlohmann::json()},
            {"layout", layout},
            {"dark", dark},
            {"fieldHeight", Simulator::kFieldHeight}};
  }

  // Runs one input on the simulator thread.
  void apply(const WebInput& input) {
    // Handled before the events reference is taken, because reconfigure destroys the simulator
    // that it would point into.
    if (input.kind == WebInput::Kind::configure) {
      reconfigure(input.args);
      return;
    }
    auto& events = simulator->events();
    const platform::ui::Point at = simulator->windowPoint({input.x, input.y});
    switch (input.kind) {
      case WebInput::Kind::down:
        // A second down without an up in between cancels the old touch first. Moves and ups with
        // no touch held are dropped, as can happen when the simulator was replaced under the
        // finger.
        if (events.touch(1)) events.cancel(1);
        events.down(1, at);
        return;
      case WebInput::Kind::move:
        if (events.touch(1)) events.move(1, at);
        return;
      case WebInput::Kind::up:
        if (events.touch(1)) events.up(1, at);
        return;
      case WebInput::Kind::key:
        if (input.text == "backspace" || input.text == "return") {
          (void)simulator->tapKey(input.text);
        } else {
          (void)simulator->type(input.text);
        }
        return;
      case WebInput::Kind::appearance: {
        // The lock covers just the shared flag; publish() reads it to choose how to draw.
        std::lock_guard lock(mutex);
        dark = input.dark;
      }
        simulator->app().window().setOverrideUserInterfaceStyle(
            input.dark ? platform::ui::UserInterfaceStyle::dark
                       : platform::ui::UserInterfaceStyle::light);
        return;
      case WebInput::Kind::command:
      case WebInput::Kind::configure:
        break;
    }
    const std::string verb = input.args["verb"];
    Command command{0, verb, {}};
    const auto number = [](const nlohmann::json& value) {
      // Words are built as the script parser would deliver them: position 12 becomes the unquoted
      // word "12", while the text of user-text is marked as quoted.
      return Word{std::to_string(value.get<int64_t>()), false};
    };
    if (verb == "user-text") command.words = {{input.args["text"].get<std::string>(), true}};
    if (verb == "user-cursor" || verb == "user-tap" || verb == "suggest")
      command.words = {number(input.args["at"])};
    if (verb == "user-select")
      command.words = {number(input.args["from"]), number(input.args["to"])};
    if (verb == "language") command.words = {{input.args["language"].get<std::string>(), false}};
    // Commands act on a settled keyboard, as in scripts: a tap on the bar
    // must not land on suggestions that are about to change.
    simulator->settle();
    (void)commands->run(command, verb);
  }

  // The keyboard again, as the system presents it in another host: the
  // simulator is made anew from the changed options, keeping the field's
  // text, the language and the appearance. When the new one cannot start,
  // the old setup comes back and the page is told why.
  void reconfigure(const nlohmann::json& args) {
    // A copy, because the simulator that owns the options is destroyed below while they may still
    // be needed.
    const SimulatorOptions previous = simulator->options();
    SimulatorOptions options = previous;
    options.profile = *platform::ui::DeviceProfile::builtin(args["profile"].get<std::string>());
    const std::string services = args["services"];
    std::optional<std::string> refused;
    if (services == "config" && !options.configPath) {
      // Only the services stay as they were; the other changes are still applied, and the reason
      // goes out as the notice.
      refused = "services config needs the program started with --config";
    } else {
      options.services = services == "none"    ? Services::none
                         : services == "local" ? Services::local
                                               : Services::config;
    }
    const auto& host = args["host"];
    auto& config = options.host;
    config.traits.keyboardType =
        platform::host::keyboardTypeFromString(host["keyboardType"].get<std::string>());
    config.traits.isSecureTextEntry = host["secure"].get<bool>();
    config.hasFullAccess = host["fullAccess"].get<bool>();
    const int turns = host["lagTurns"];
    if (turns > 0) {
      config.quirks.lag = platform::host::LagQuirk{turns, std::nullopt};
    } else {
      config.quirks.lag.reset();
    }
    // One flag sets both quirks, so a setup with just one of them on does not survive a
    // reconfigure.
    config.quirks.emptyBeforeAtStart = config.quirks.emptyAfterAtEnd = host["emptyEdges"];
    config.quirks.leadingReplacementCharacter = host["replacementCharacter"];
    // Has to be read before the old simulator is destroyed.
    const std::string text = simulator->app().text();
    bool darkNow = false;
    {
      std::lock_guard lock(mutex);
      darkNow = dark;
    }
    // One simulator at a time: each installs the process's toolkit context
    // and environment.
    commands.reset();
    // commands was built on this simulator, so it is released first.
    simulator.reset();
    simulator = std::make_unique<Simulator>(options);
    auto started = simulator->start();
    if (started.isFailure()) {
      // Replaces an earlier refusal about the services, since the whole new setup is now given up.
      refused = started.failureError().message();
      simulator.reset();
      simulator = std::make_unique<Simulator>(previous);
      (void)simulator->start();
    }
    commands = std::make_unique<Commands>(*simulator, OutputOptions{}, transcript);
    if (darkNow)
      simulator->app().window().setOverrideUserInterfaceStyle(
          platform::ui::UserInterfaceStyle::dark);
    if (!text.empty()) simulator->app().setText(text);
    simulator->settle();
    // Read back from the running simulator, so after a fallback the page shows the old setup and
    // not the one it asked for.
    setupNow = setupJson(simulator->options());
    // Empty after a success, which clears an earlier notice with the next frame.
    noticeNow = refused;
  }

  // Draws the keyboard and publishes it when it changed.
  void publish() {
    // Drawing, comparing and encoding run without the lock, which is taken just for short reads
    // and for the final exchange. When drawing or encoding fails, the last published frame stays
    // in place.
    const StepState captured = captureState(*simulator);
    bool darkNow = false;
    {
      std::lock_guard lock(mutex);
      darkNow = dark;
    }
    auto drawn = simulator->renderWindow(darkNow, captured.text);
    if (drawn.isFailure()) return;
    const auto& image = *drawn.successValue();
    nlohmann::json stateNow = stateJson(captured);
    // Most frames drawn while the keyboard may animate show nothing new:
    // those are not encoded at all.
    const uint32_t* pixels = image.data();
    // Widened before multiplying, so that the product is not computed in 32 bits.
    const size_t count = size_t(image.pixelWidth()) * image.pixelHeight();
    const bool samePixels = image.pixelWidth() == drawnWidth && drawnPixels.size() == count &&
                            std::equal(pixels, pixels + count, drawnPixels.begin());
    std::string frame;
    if (samePixels) {
      std::lock_guard lock(mutex);
      // The old picture is reused only if the shown state and the appearance match as well.
      // Otherwise frame stays empty, and that is the signal to encode below.
      if (stateNow["shown"] == state["shown"] && frameDark == darkNow) frame = png;
    }
    if (frame.empty()) {
      auto bytes = image.pngData();
      if (bytes.isFailure()) return;
      frame.assign(bytes.successValue().begin(), bytes.successValue().end());
      // Stored only after encoding succeeded, so the next comparison is against pixels that have a
      // matching PNG.
      drawnPixels.assign(pixels, pixels + count);
      drawnWidth = image.pixelWidth();
    }
    nlohmann::json layoutNow = probeFrames(*simulator->controller(), simulator->keys());
    // Host calls are counted between captures: the page keeps those of the
    // last step that made any.
    nlohmann::json calls = std::move(stateNow["hostCalls"]);
    std::lock_guard lock(mutex);
    // The move above took the value out, so it is put back here. With no new calls the previous
    // list is kept; before the first frame, state is still null and has none.
    stateNow["hostCalls"] = calls.empty() && state.is_object() ? state["hostCalls"] : calls;
    // Without a change the version stays put, and the streams send nothing but idle messages.
    if (frame == png && stateNow == state && setupNow == setup && noticeNow == notice) return;
    setup = setupNow;
    notice = noticeNow;
    frameDark = darkNow;
    png = std::move(frame);
    state = std::move(stateNow);
    layout = std::move(layoutNow);
    viewWidth = layout["view"]["width"];
    viewHeight = layout["view"]["height"];
    // Raised under the same lock as the fields above, so a stream that sees the new version also
    // gets all the data belonging to it.
    ++version;
    changed.notify_all();
  }
};

WebServer::WebServer(std::unique_ptr<Simulator> simulator, std::FILE* transcript)
    : impl_(std::make_unique<Impl>(std::move(simulator), transcript)) {
  // The routes are in place before bind() starts to listen.
  impl_->routes();
}

// stopping is set under the lock so that a stream about to wait cannot miss it. The streams then
// end, stop() lets the listening thread return, and the join makes sure it is finished before Impl
// and its mutex go away.
WebServer::~WebServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->changed.notify_all();
  }
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Publishes first, so the page finds a picture and touches have a view size from the first request
// on. Port 0 lets the system choose a free port, and the result is the port really bound.
Result<int> WebServer::bind(int port) {
  impl_->publish();
  const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                              : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0)
    return Result<int>::failure(
        platform::Error::text("cannot listen on 127.0.0.1:" + std::to_string(port)));
  // allowed() compares against this without a lock, so it must be set before the thread starts.
  impl_->port = bound;
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  return Result<int>::success(bound);
}

// Must run on the thread that called bind(). stop may be set by a signal handler; it is looked at
// once per turn, and an idle turn takes roughly 20 ms.
void WebServer::run(const volatile std::sig_atomic_t& stop) {
  using Clock = std::chrono::steady_clock;
  auto activeUntil = Clock::now();
  auto lastFrame = Clock::now() - std::chrono::seconds(1);
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  while (!stop) {
    std::optional<WebInput> input;
    {
      // The lock ends with this block, before apply() and publish() take the same mutex; holding
      // it there would deadlock.
      std::unique_lock lock(impl_->mutex);
      if (!impl_->inputs.empty()) {
        input = impl_->inputs.front();
        impl_->inputs.pop_front();
      }
    }
    if (input) {
      impl_->apply(*input);
      activeUntil = Clock::now() + seconds(kActiveAfterInput);
      // The first picture of a touch goes out at once.
      impl_->publish();
      lastFrame = Clock::now();
      // Waiting inputs are worked off one by one, each with its own publish, before the simulator
      // gets its next pass here.
      continue;
    }
    // The keyboard's own timers and queues run on this thread.
    impl_->simulator->pass(0.01);
    // Work that the input started (predictions, checks, redraws) may end
    // long after it: the pictures follow until the keyboard is quiet.
    if (!impl_->simulator->quiet()) activeUntil = Clock::now() + seconds(kActiveAfterInput);
    // Frames are drawn only during the active time and no closer together than the interval, so a
    // quiet keyboard costs no drawing.
    if (Clock::now() < activeUntil && Clock::now() - lastFrame >= seconds(kFrameInterval)) {
      impl_->publish();
      lastFrame = Clock::now();
    }
    std::unique_lock lock(impl_->mutex);
    // A new input ends the wait early. publish() notifies the same variable, but with an empty
    // queue the test keeps the loop waiting.
    impl_->changed.wait_for(lock, std::chrono::milliseconds(10),
                            [&] { return !impl_->inputs.empty(); });
  }
}

}  // namespace stilorakeyboard
