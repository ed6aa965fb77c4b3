/*
 * Finds the voice and speed for a dialect and saves the user's choice through a DialectSettings
 * store. A stored setting is preferred; otherwise one is derived from the dialect's voice list on
 * each call and not saved.
 */
#include "TranslationKit/Dialects/DialectConfigurationDataSource.h"

#include "platform/dispatch/NotificationCenter.h"

namespace translationkit {

const std::string& DialectConfigurationDataSource::didChangeNotification() {
  static const std::string name = "DialectConfigurationDataSourceDidChange";
  return name;
}

DialectConfigurationDataSource::DialectConfigurationDataSource(
    std::shared_ptr<DialectSettings> defaults)
    : defaults_(std::move(defaults)) {}

DialectConfigurationDataSource::DialectConfigurationDataSource(
    std::optional<std::string_view> sharedAppGroupIdentifier)
    : DialectConfigurationDataSource(std::make_shared<DialectSettings>(sharedAppGroupIdentifier)) {}

std::map<DialectKey, Dialect::Configuration> DialectConfigurationDataSource::dialectConfigurations()
    const {
  return defaults_->dialectConfigurations();
}

std::optional<Dialect::Configuration> DialectConfigurationDataSource::configurationForDialect(
    const Dialect& dialect, std::optional<Voice::Source> source) const {
  if (!dialect.voices() || dialect.voices()->empty()) return std::nullopt;
  const auto stored = defaults_->configurationForDialect(dialect.key());
  // Without a requested source, the stored setting is returned whatever its voice.
  if (stored && (!source || stored->voice.provider.source() == *source)) return stored;

  // What is kept of a stored setting whose voice has another source. Its gender stays binding: if
  // the requested source has voices of the other gender only, the result is empty. With nothing
  // stored, the first voice of that source is taken at the default speed.
  std::optional<Voice::Gender> gender;
  double speed = Voice::defaultSpeed;
  if (stored) {
    gender = stored->voice.gender;
    speed = stored->speed;
  }
  for (const Voice& voice : *dialect.voices()) {
    if (source && voice.provider.source() != *source) continue;
    if (gender && voice.gender != *gender) continue;
    return Dialect::Configuration{dialect.key(), voice, speed};
  }
  return std::nullopt;
}

void DialectConfigurationDataSource::saveConfigurationForDialect(
    const Dialect& dialect, const std::optional<Dialect::Configuration>& configuration) {
  if (configuration) {
    defaults_->saveDialectConfiguration(*configuration);
  } else {
    defaults_->removeDialectConfiguration(dialect.key());
  }
  // Posted after the store call, so an observer that reads back asks the updated store. It carries
  // just the dialect key, and is sent for removals too.
  platform::dispatch::NotificationCenter::defaultCenter()->post(
      didChangeNotification(), this, {{"dialect", std::string(rawValue(dialect.key()))}});
}

}  // namespace translationkit
