// stilora-keyboard: the keyboard inside the simulated host, driven by a
// script, by the embedded demo or by a person at a terminal. Prints what a
// person would see after every step and draws the keyboard to PNG.
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/stilora-keyboard/Commands.h"
#include "apps/stilora-keyboard/Embedded.h"
#include "apps/stilora-keyboard/Repl.h"
#include "apps/stilora-keyboard/ScriptParser.h"
#include "apps/stilora-keyboard/Simulator.h"
#include "apps/stilora-keyboard/web/WebServer.h"
#include "platform/files/Files.h"
#include "platform/host/HostConfig.h"
#include "platform/ui/DeviceProfile.h"

namespace {

using namespace stilorakeyboard;

constexpr const char* kUsageLine =
    "usage: stilora-keyboard [--demo | --script FILE|- | --interactive | --web [--port N]] "
    "[OPTION...]";

// The command list comes from commandSyntax, so a new command shows up here by itself. The two
// lines after it exist only at the interactive prompt and are written by hand.
void printHelp() {
  std::printf(
      "%s\n\n"
      "Runs the keyboard inside the simulated host and prints what a person would see after\n"
      "every step.\n\n"
      "  --demo                    run the embedded demo script, then exit\n"
      "  --script FILE|-           run a script (one command a line; - reads standard input)\n"
      "  --interactive             a prompt for commands (the default on a terminal without "
      "a script)\n"
      "  --web                     the keyboard in a web browser: serves a page on 127.0.0.1\n"
      "                            and prints its address (real clock; Ctrl-C stops it)\n"
      "  --port N                  the port of --web (default: a free one)\n"
      "  --services none|local|config\n"
      "                            none: offline (default for scripts and interactive use);\n"
      "                            local: the text-checking stand-in on 127.0.0.1 (default for "
      "--demo);\n"
      "                            config: the hosts of --config\n"
      "  --host-config FILE        the host's configuration as JSON (default: the embedded "
      "one,\n"
      "                            a sentence-capitalising field with full access)\n"
      "  --config FILE             the configuration override (default: none is read)\n"
      "  --home DIR                the keyboard's home (default: $STILORA_HOME, else a new "
      "private\n"
      "                            temporary folder removed at exit)\n"
      "  --profile NAME|FILE.json  the device (default 390x844@3; built in: %s)\n"
      "  --dark                    dark appearance\n"
      "  --language en|de|es       the keyboard language (default en)\n"
      "  --set KEY=VALUE           a setting stored before start (VALUE as JSON)\n"
      "  --skip-onboarding         store the onboarding flags (the demo sets it)\n"
      "  --json                    one JSON object per step instead of text\n"
      "  --png-dir DIR             where png commands write (default: none)\n"
      "  --clock virtual|real      virtual for scripts (default), real as in production\n"
      "                            (default for --interactive)\n"
      "  --report-memory           print the peak resident set at exit\n"
      "  --help                    this text\n\n"
      "Commands:\n",
      kUsageLine,
      [] {
        // Joins the names as "a, b, c". The string returned is a temporary that lives until the
        // printf call is complete, so its c_str stays valid for the call.
        std::string names;
        for (const auto& name : platform::ui::DeviceProfile::builtinNames())
          names += (names.empty() ? "" : ", ") + name;
        return names;
      }()
          .c_str());
  for (const CommandSyntax& syntax : commandSyntax()) std::printf("  %s\n", syntax.usage);
  std::printf("  live                     (interactive) each key pressed taps a key\n");
  std::printf("  help                     (interactive) the list of commands\n");
}

// Returns 2 so that main can return the call directly. Failures that aren't about usage, such as a
// script that doesn't parse or a simulator that doesn't start, give 1.
int usageError(const std::string& message) {
  std::fprintf(stderr, "stilora-keyboard: %s\n%s\n", message.c_str(), kUsageLine);
  return 2;
}

// Gives nullopt when the path can't be opened and an empty string for an empty file, so callers
// can tell the two apart. The path "-" reads standard input to its end.
std::optional<std::string> readFile(const std::string& path) {
  if (path == "-") {
    std::stringstream all;
    all << std::cin.rdbuf();
    return all.str();
  }
  std::error_code ec;
  // On Linux a directory can be opened as a stream and fails only when read, so it is turned away
  // beforehand.
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream all;
  all << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return all.str();
}

// Takes the kernel's high-water mark from the VmHWM line. The blanks after the colon are kept,
// which is why the fallback starts with a space: both follow "set:" directly in the message.
// Without a /proc file system the loop reads nothing and the fallback is returned.
std::string peakResidentSet() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  return " unknown";
}

// A private home for the run, removed at exit.
struct TemporaryFolder {
  // Stays empty when the home comes from --home or from the environment, so the destructor removes
  // only a folder that main made itself.
  std::filesystem::path path;
  ~TemporaryFolder() {
    // The overload with an error code is used because an exception must not leave a destructor.
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// A volatile sig_atomic_t is what a signal handler may write portably. main passes it to
// server.run.
volatile std::sig_atomic_t stopWeb = 0;
void onWebSignal(int) { stopWeb = 1; }

// _Exit runs no destructors and no atexit handlers, so the terminal has to be put back here first.
// 130 is the shell's convention for SIGINT, 128 + 2; SIGTERM uses the same code.
void onSignal(int) {
  restoreTerminal();
  std::_Exit(130);
}

// Optional fields record whether an option was given at all, because several defaults depend on
// the mode: without --services the demo gets local and the other modes get none. They are settled
// after the whole command line is read, so the order of options doesn't matter.
struct Arguments {
  bool demo = false;
  std::optional<std::string> script;
  bool interactive = false;
  bool web = false;
  std::optional<int> port;
  std::optional<Services> services;
  std::optional<std::string> hostConfig;
  std::optional<std::string> home;
  std::string profile = "390x844@3";
  bool json = false;
  std::optional<std::string> pngDir;
  std::optional<bool> virtualClock;
  bool reportMemory = false;
  // Options that need no such settling are written straight into this; the rest are filled in
  // before a Simulator is built.
  SimulatorOptions simulator;
};

}  // namespace

// Options, profile, host configuration and script are all checked before the home folder is made
// and the simulator starts, so a mistake in them is reported before anything runs. The web mode
// returns from its own branch; script, demo and interactive runs share the code at the end.
int main(int argc, char** argv) {
  Arguments args;
  std::vector<std::string> words(argv + 1, argv + argc);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Moves i on to the value, so the loop's own step then skips it. Whatever follows is taken as
    // the value, even if it looks like an option: "--script --demo" names a file called "--demo".
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= words.size()) return std::nullopt;
      return words[++i];
    };
    const auto needs = [&](const std::string& option) {
      return usageError(option + " needs a value");
    };
    // Help is printed as soon as it is reached, so a bad option before it is still reported and
    // one after it is not.
    if (word == "--help" || word == "-h") {
      printHelp();
      return 0;
    } else if (word == "--demo") {
      args.demo = true;
    } else if (word == "--interactive") {
      args.interactive = true;
    } else if (word == "--web") {
      args.web = true;
    } else if (word == "--port") {
      auto v = value();
      if (!v) return needs(word);
      char* end = nullptr;
      const long port = std::strtol(v->c_str(), &end, 10);
      // For "80x" strtol stops at the x, so end must be at the terminator. An empty value leaves
      // end there as well and needs its own test. A number too large for long is clamped and then
      // fails the range check.
      if (v->empty() || *end != '\0' || port < 0 || port > 65535)
        return usageError("--port: \"" + *v + "\" is not a port (0 to 65535)");
      args.port = int(port);
    } else if (word == "--dark") {
      args.simulator.dark = true;
    } else if (word == "--json") {
      args.json = true;
    } else if (word == "--skip-onboarding") {
      args.simulator.skipOnboarding = true;
    } else if (word == "--report-memory") {
      args.reportMemory = true;
    } else if (word == "--script") {
      auto v = value();
      if (!v) return needs(word);
      args.script = *v;
    } else if (word == "--services") {
      auto v = value();
      if (!v) return needs(word);
      if (*v == "none") {
        args.services = Services::none;
      } else if (*v == "local") {
        args.services = Services::local;
      } else if (*v == "config") {
        args.services = Services::config;
      } else {
        return usageError("--services: \"" + *v + "\" is none of none, local, config");
      }
    } else if (word == "--host-config") {
      auto v = value();
      if (!v) return needs(word);
      args.hostConfig = *v;
    } else if (word == "--config") {
      auto v = value();
      if (!v) return needs(word);
      args.simulator.configPath = *v;
    } else if (word == "--home") {
      auto v = value();
      if (!v) return needs(word);
      args.home = *v;
    } else if (word == "--profile") {
      auto v = value();
      if (!v) return needs(word);
      args.profile = *v;
    } else if (word == "--language") {
      auto v = value();
      if (!v) return needs(word);
      if (*v != "en" && *v != "de" && *v != "es")
        return usageError("--language: \"" + *v + "\" is none of en, de, es");
      args.simulator.language = *v;
    } else if (word == "--set") {
      auto v = value();
      if (!v) return needs(word);
      // The first "=" splits, so a value may contain more of them: "a=b=c" gives "a" and "b=c". An
      // empty key is refused, an empty value is kept.
      const auto equals = v->find('=');
      if (equals == std::string::npos || equals == 0)
        return usageError("--set: \"" + *v + "\" is not KEY=VALUE");
      args.simulator.settings.emplace_back(v->substr(0, equals), v->substr(equals + 1));
    } else if (word == "--png-dir") {
      auto v = value();
      if (!v) return needs(word);
      args.pngDir = *v;
    } else if (word == "--clock") {
      auto v = value();
      if (!v) return needs(word);
      if (*v != "virtual" && *v != "real")
        return usageError("--clock: \"" + *v + "\" is neither virtual nor real");
      args.virtualClock = *v == "virtual";
    } else {
      return usageError("unknown option \"" + word + "\"");
    }
  }
  // Counts modes, not words, so giving --demo twice is accepted while --demo with --web is
  // refused.
  if (int(args.demo) + int(args.script.has_value()) + int(args.interactive) + int(args.web) > 1)
    return usageError("--demo, --script, --interactive and --web exclude each other");
  if (args.port && !args.web) return usageError("--port is used only with --web");
  if (!args.demo && !args.script && !args.interactive && !args.web) {
    // Piped input isn't taken as a script by itself; that has to be asked for with "--script -".
    if (!::isatty(STDIN_FILENO)) return usageError("no script given and no terminal to ask");
    args.interactive = true;
  }

  // The profile.
  if (auto builtin = platform::ui::DeviceProfile::builtin(args.profile)) {
    args.simulator.profile = *builtin;
  } else {
    // A name that isn't built in is tried as a file path, so a misspelt profile name ends up in
    // this error too.
    auto loaded = platform::ui::DeviceProfile::fromFile(args.profile);
    if (loaded.isFailure())
      return usageError("--profile: unknown profile \"" + args.profile +
                        "\": " + loaded.failureError().message());
    args.simulator.profile = loaded.successValue();
  }
  // The host.
  {
    std::optional<std::string> text =
        args.hostConfig ? readFile(*args.hostConfig) : std::string(embeddedDefaultHost());
    // The embedded text is always present, so reaching this error means that hostConfig is set and
    // can be dereferenced.
    if (!text) return usageError("--host-config: cannot read " + *args.hostConfig);
    auto config = platform::host::HostConfig::fromJson(*text);
    if (config.isFailure())
      return usageError("--host-config " + args.hostConfig.value_or("(embedded)") + ": " +
                        config.failureError().message());
    // Well-formed JSON can still describe a host that isn't valid, so the values get a second
    // check after parsing.
    if (auto wrong = config.successValue().validationError())
      return usageError("--host-config " + args.hostConfig.value_or("(embedded)") + ": " + *wrong);
    args.simulator.host = config.successValue();
  }
  // The services.
  args.simulator.services = args.services.value_or(args.demo ? Services::local : Services::none);
  // Both checks use the settled value, after defaults. So --config without --services is refused
  // too, because the default is none or local.
  if (args.simulator.services == Services::config && !args.simulator.configPath)
    return usageError("--services config needs --config FILE");
  if (args.simulator.configPath && args.simulator.services != Services::config)
    return usageError("--config is read only with --services config");
  // The contents are dropped; this only finds an unreadable file early. The simulator gets the
  // path.
  if (args.simulator.configPath && !readFile(*args.simulator.configPath))
    return usageError("--config: cannot read " + *args.simulator.configPath);
  // The script.
  std::string source;
  if (args.demo) {
    source = std::string(embeddedDemoScript());
    args.simulator.skipOnboarding = true;
  } else if (args.script) {
    auto text = readFile(*args.script);
    if (!text) return usageError("--script: cannot read " + *args.script);
    source = *text;
  }
  std::vector<Command> script;
  // The whole script is parsed before the first command runs, so a syntax error on its last line
  // stops the run before it starts. The interactive and web modes have no source to parse.
  if (!args.interactive && !args.web) {
    auto parsed = ScriptParser::parse(source);
    if (parsed.isFailure()) {
      std::fprintf(stderr, "stilora-keyboard: %s: %s\n", args.demo ? "demo" : args.script->c_str(),
                   parsed.failureError().message().c_str());
      return 1;
    }
    script = parsed.successValue();
  }
  // An explicit --clock wins in every mode; otherwise only scripts and the demo run on virtual
  // time.
  args.simulator.virtualClock = args.virtualClock.value_or(!args.interactive && !args.web);

  // The home.
  TemporaryFolder temporary;
  // There are three cases: --home replaces the variable, a STILORA_HOME already set is left as it
  // is, and otherwise a temporary folder is made. Because temporary is declared before any
  // Simulator, it is destroyed later, and the folder outlasts the simulator that uses it.
  if (args.home) {
    std::error_code ec;
    std::filesystem::create_directories(*args.home, ec);
    // The result of creating the folder isn't looked at, since this test decides: an existing
    // folder is fine, a plain file at that path is not.
    if (!std::filesystem::is_directory(*args.home, ec))
      return usageError("--home: cannot use " + *args.home);
    ::setenv("STILORA_HOME", std::filesystem::absolute(*args.home).c_str(), 1);
  } else if (!std::getenv("STILORA_HOME")) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stilora-keyboard-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so pattern holds the real path
    // afterwards. The folder is readable only by its owner.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "stilora-keyboard: cannot make a temporary home\n");
      return 1;
    }
    // Set only once the folder exists, which hands its removal to the destructor.
    temporary.path = pattern;
    ::setenv("STILORA_HOME", pattern.c_str(), 1);
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  if (args.web) {
    // Held by pointer because the web server takes ownership of it further down.
    auto simulator = std::make_unique<Simulator>(args.simulator);
    auto started = simulator->start();
    if (started.isFailure()) {
      std::fprintf(stderr, "stilora-keyboard: %s\n", started.failureError().message().c_str());
      return 1;
    }
    // The page shows the state; the transcript goes nowhere.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (!quiet) return 1;
    // Until here Ctrl-C ends the process at once. From now on it only sets the flag, so that run
    // can return and the cleanup after it takes place.
    std::signal(SIGINT, onWebSignal);
    std::signal(SIGTERM, onWebSignal);
    {
      WebServer server(std::move(simulator), quiet);
      // Port 0 asks for a free port, so the address printed uses the port that bind reports and
      // not the one requested.
      auto bound = server.bind(args.port.value_or(0));
      if (bound.isFailure()) {
        std::fprintf(stderr, "stilora-keyboard: %s\n", bound.failureError().message().c_str());
        std::fclose(quiet);
        return 1;
      }
      std::printf("open http://127.0.0.1:%d/ in a web browser (Ctrl-C stops)\n",
                  bound.successValue());
      // Output to a pipe is buffered in full, and without the flush the address would not appear
      // while the server runs.
      std::fflush(stdout);
      server.run(stopWeb);
    }
    std::fclose(quiet);
    return 0;
  }

  int status = 0;
  {
    Simulator simulator(args.simulator);
    auto started = simulator.start();
    if (started.isFailure()) {
      std::fprintf(stderr, "stilora-keyboard: %s\n", started.failureError().message().c_str());
      return 1;
    }
    Commands commands(simulator, OutputOptions{args.json, args.pngDir}, stdout);
    // Prints the state before any command as step 0, which gives the first step something to be
    // compared with.
    commands.printState("start", 0);
    if (args.interactive) {
      status = Repl(simulator, commands).run();
    } else {
      std::vector<std::string> lines;
      {
        // Commands carry only the number of their line, so the source is split again to get each
        // line's text.
        std::stringstream in(source);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
      }
      for (const Command& command : script) {
        std::string text = lines[size_t(command.line - 1)];
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
        auto ran = commands.run(command, text);
        // The first failing command ends the run, because later ones would act on a state the
        // script didn't expect.
        if (ran.isFailure()) {
          std::fprintf(stderr, "stilora-keyboard: line %d: %s\n", command.line,
                       ran.failureError().message().c_str());
          status = 1;
          break;
        }
        // Quitting leaves status at 0, so the closing lines are still printed.
        if (commands.quitRequested()) break;
      }
      // Left out with --json, where a plain text line would break a reader that expects JSON
      // objects.
      if (status == 0 && !args.json) {
        std::printf("final text: \"%s\"\n", commands.lastState().trueText.c_str());
        if (args.pngDir) std::printf("pictures in %s\n", args.pngDir->c_str());
      }
    }
  }
  // The ordinary way out restores the terminal here; an interrupted run does it in onSignal.
  restoreTerminal();
  // Goes to standard error so that standard output holds the run's own output only.
  if (args.reportMemory) std::fprintf(stderr, "peak resident set:%s\n", peakResidentSet().c_str());
  return status;
}
