#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundationkit {
class Device;
}

namespace sharedappkit::debugmenu {

// What the menu reaches beyond the settings: the stores, the language packs
// and the push token. The default binds to what the process has.
class DebugMenuServices {
 public:
  struct RemovalResult {
    std::optional<std::string> error;  // absent when it worked
  };

  virtual ~DebugMenuServices() = default;
  virtual void deleteAllHistory() = 0;
  // Does nothing when there is no favourites store.
  virtual void deleteAllFavourites() = 0;
  virtual std::vector<std::string> installedLanguagePackIdentifiers() = 0;
  virtual RemovalResult removeAllLanguagePacks() = 0;
  virtual void clearTranslatorConfigCache() = 0;
  // The push token this process last handled, as hexadecimal text.
  virtual std::optional<std::string> lastPushToken() = 0;
  // The device's identifier for the vendor as text, if it has one.
  virtual std::optional<std::string> identifierForVendor() = 0;
};

// Binds the language packs and the push token of this process, and the
// history and favourites stores of the current environment (none before
// start-up has made one; the keyboard has no favourites store).
class DefaultDebugMenuServices : public DebugMenuServices {
 public:
  explicit DefaultDebugMenuServices(std::shared_ptr<const foundationkit::Device> device)
      : device_(std::move(device)) {}
  void deleteAllHistory() override;
  void deleteAllFavourites() override;
  std::vector<std::string> installedLanguagePackIdentifiers() override;
  RemovalResult removeAllLanguagePacks() override;
  void clearTranslatorConfigCache() override;
  std::optional<std::string> lastPushToken() override;
  std::optional<std::string> identifierForVendor() override;

 private:
  std::shared_ptr<const foundationkit::Device> device_;
};

}  // namespace sharedappkit::debugmenu
