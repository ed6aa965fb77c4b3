#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/DialectConfiguration.h"
#include "TranslationKit/Dialects/DialectSettings.h"

namespace translationkit {

// Reads the speech configuration to use for a dialect and saves the user's
// changes, announcing each save.
class DialectConfigurationDataSource {
 public:
  // Posted on the default notification centre after every save, with this
  // data source as the sender and {"dialect": the dialect's raw value}.
  static const std::string& didChangeNotification();

  explicit DialectConfigurationDataSource(std::shared_ptr<DialectSettings> defaults);
  // Over a store of its own on the suite of that name.
  explicit DialectConfigurationDataSource(std::optional<std::string_view> sharedAppGroupIdentifier);

  const std::shared_ptr<DialectSettings>& defaults() const { return defaults_; }
  std::map<DialectKey, Dialect::Configuration> dialectConfigurations() const;

  // The stored configuration when it fits `source` (or no source is asked
  // for); otherwise the dialect's first voice of that source, of the stored
  // voice's gender when one is stored, at the stored speed (else the
  // default). Absent for a dialect without voices and when no voice fits.
  std::optional<Dialect::Configuration> configurationForDialect(
      const Dialect& dialect, std::optional<Voice::Source> source) const;
  // Stores the configuration (under its own dialect), or removes the
  // dialect's stored one when none is given, then posts
  // didChangeNotification in either case.
  void saveConfigurationForDialect(const Dialect& dialect,
                                   const std::optional<Dialect::Configuration>& configuration);

 private:
  std::shared_ptr<DialectSettings> defaults_;
};

}  // namespace translationkit
