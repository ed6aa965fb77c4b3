/*
 * Decides whether the console is on and writes its lines. A forced value wins over the start-up
 * switch, which comes from the environment first and the configuration second. Text passes through
 * `shown` before it is written, so one call gives one line.
 */
#include "StiloraKeyboard/HostText/DebugConsole.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

// -1 none, 0 off, 1 on.
std::atomic<int> overridden{-1};

bool configuredOn() {
  if (const char* variable = std::getenv("STILORA_DEBUG_CONSOLE")) {
    // Only "1" decides here; another value, even "0", falls through to the configuration and does
    // not switch the console off.
    if (std::string_view(variable) == "1") return true;
  }
  const auto configuration = foundationkit::Configuration::current();
  const nlohmann::json* entry = configuration ? configuration->value("debug.console") : nullptr;
  return entry && entry->is_boolean() && entry->get<bool>();
}

}  // namespace

bool DebugConsole::isOn() {
  const int forced = overridden.load();
  if (forced >= 0) return forced == 1;
  // The switch is read once: the console is a start-up choice.
  static const bool on = configuredOn();
  return on;
}

std::string DebugConsole::shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Walking whole characters keeps CR LF together, so it gives one mark, not two.
  for (std::string_view character : platform::text::characters(text)) {
    const auto first = platform::text::firstScalar(character);
    if (first && platform::text::isNewline(*first)) {
      out += "\u2B90";
    } else {
      out += character;
    }
  }
  return out;
}

void DebugConsole::print(std::string_view line) {
  static std::mutex mutex;
  const std::string text = shown(line) + "\n";
  // Formatting is done before the lock, which covers only the write and keeps lines from different
  // threads apart.
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

DebugConsole::Override::Override(bool on) {
  // The exchange returns the earlier state, so nested overrides can restore it in reverse order.
  const int before = overridden.exchange(on ? 1 : 0);
  if (before >= 0) previous_ = before == 1;
}

DebugConsole::Override::~Override() { overridden.store(previous_ ? (*previous_ ? 1 : 0) : -1); }

}  // namespace stilora
