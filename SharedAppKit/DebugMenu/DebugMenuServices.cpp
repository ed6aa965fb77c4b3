/*
 * Passes the debug menu's requests on to the stores, language packs and push token of the running
 * process. Whatever may be absent is checked first, so a request then does nothing or returns no
 * value.
 */
#include "SharedAppKit/DebugMenu/DebugMenuServices.h"

#include "FoundationKit/AppContext/Device.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Notifications/PushNotificationController.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"

namespace sharedappkit::debugmenu {

void DefaultDebugMenuServices::deleteAllHistory() {
  if (!Environment::hasCurrent()) return;
  Environment::current()->historyStore()->debugDeleteAll();
}

void DefaultDebugMenuServices::deleteAllFavourites() {
  if (!Environment::hasCurrent()) return;
  // The environment can return a null store here, which leaves nothing to delete.
  if (const auto& store = Environment::current()->favoriteStore()) store->debugDeleteAll();
}

std::vector<std::string> DefaultDebugMenuServices::installedLanguagePackIdentifiers() {
  std::vector<std::string> identifiers;
  for (const auto& pack : translationkit::LanguagePack::installedLanguagePacks())
    identifiers.push_back(pack.identifier());
  return identifiers;
}

DebugMenuServices::RemovalResult DefaultDebugMenuServices::removeAllLanguagePacks() {
  // A platform::Error becomes text the menu can show; any other exception type passes through to
  // the caller.
  try {
    translationkit::LanguagePack::removeAll();
    return {};
  } catch (const platform::Error& error) {
    return {error.message()};
  }
}

void DefaultDebugMenuServices::clearTranslatorConfigCache() {
  translationkit::LanguagePack::clearTranslatorConfigCache();
}

std::optional<std::string> DefaultDebugMenuServices::lastPushToken() {
  return PushNotificationController::lastDeviceToken();
}

std::optional<std::string> DefaultDebugMenuServices::identifierForVendor() {
  // The menu builds these services with a null device when its caller supplies none, and then
  // reports that no identifier was found.
  if (!device_) return std::nullopt;
  auto id = device_->identifierForVendor();
  if (!id) return std::nullopt;
  return id->uuidString();
}

}  // namespace sharedappkit::debugmenu
