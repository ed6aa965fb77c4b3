/*
 * Picks the storage key and the fallback value for each keyboard option that depends on the app
 * context. Language and layout calls first turn the app, and for layouts the language code, into
 * one key, then go through the store in the base class, so getter and setter meet at the same
 * entry. The fallback counts only where neither a saved nor a registered value exists.
 */
#include "FoundationKit/Settings/SharedSettings.h"

#include <algorithm>
#include <cctype>

namespace foundationkit {
namespace {

// Language codes are ASCII; only this product's context looks at the code.
std::string lowercased(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

SharedSettings::SharedSettings(std::optional<std::string> suiteName)
    : Defaults(std::move(suiteName)) {
  // Runs in this class's constructor body, where a virtual call already reaches
  // registeredDefaults() below; from the base constructor it would not.
  registerDefaultValues();
}

void SharedSettings::defaultDidChange(Key key) {
  notifyObservers(key, &SharedSettingsObserver::sharedSettingsDidChange);
}

std::vector<std::pair<SharedSettings::Key, SharedSettings::Value>>
SharedSettings::registeredDefaults() const {
  return {
      {Key::secureConnection, true},
      {Key::spotlight, true},
      {Key::autoCorrection, true},
      {Key::autoCapitalization, false},
      {Key::transliterations, true},
      {Key::stiloraAutocompletionLevel, int64_t{1}},
      {Key::keyboardTheme, std::string("OS")},
      {Key::keyboardLanguage, std::string("en")},
      {Key::keyboardLayout, std::string("qwerty")},
      {Key::keyboardCapitalisation, true},
      {Key::keyboardEnableDictation, true},
      {Key::keyboardShortcut, true},
      {Key::stiloraInputActive, false},
  };
}

SharedSettings::Key SharedSettings::languageKey(TranslationApp app) {
  switch (app) {
    case TranslationApp::message:
      return Key::messagesKeyboardLanguage;
    case TranslationApp::stilora:
      return Key::stiloraKeyboardLanguage;
    default:
      return Key::keyboardLanguage;
  }
}

SharedSettings::Key SharedSettings::layoutKey(std::string_view languageCode, TranslationApp app) {
  switch (app) {
    case TranslationApp::message:
      return Key::messagesKeyboardLayout;
    case TranslationApp::stilora: {
      std::string code = lowercased(languageCode);
      if (code == "en") return Key::stiloraKeyboardLayoutEnglish;
      if (code == "de") return Key::stiloraKeyboardLayoutGerman;
      // Other languages share the general entry, so a layout saved for "fr" is also what "es"
      // reads.
      return Key::keyboardLayout;
    }
    default:
      return Key::keyboardLayout;
  }
}

std::string SharedSettings::keyboardLanguage(TranslationApp app) const {
  return stringForKey(languageKey(app), "en");
}

void SharedSettings::setKeyboardLanguage(const std::string& language, TranslationApp app) {
  saveObject(language, languageKey(app));
}

std::string SharedSettings::keyboardLayout(std::string_view languageCode,
                                           TranslationApp app) const {
  // Must match the German branch of layoutKey(). That key has no registered value, so the fallback
  // decides: "DE" in stilora gives "de" on an empty suite, while "fr" lands on keyboardLayout and
  // gives "qwerty".
  bool german = app == TranslationApp::stilora && lowercased(languageCode) == "de";
  return stringForKey(layoutKey(languageCode, app), german ? "de" : "qwerty");
}

void SharedSettings::setKeyboardLayout(const std::string& layout, std::string_view languageCode,
                                       TranslationApp app) {
  saveObject(layout, layoutKey(languageCode, app));
}

}  // namespace foundationkit
