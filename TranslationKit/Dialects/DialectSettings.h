#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "TranslationKit/Dialects/DialectConfiguration.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "TranslationKit/Dialects/TranslationPosition.h"

namespace translationkit {

using foundationkit::TranslationApp;

// The recently used dialects of each app context.
class DialectUsageDefaults {
 public:
  virtual ~DialectUsageDefaults() = default;
  // Most recent first.
  virtual std::vector<DialectKey> recentlyUsedDialects(TranslationApp app) const = 0;
  virtual void appendRecentDialect(DialectKey dialect, TranslationApp app) = 0;
};

// The selected source and target dialect of each app context.
class DialectPositionDefaults {
 public:
  virtual ~DialectPositionDefaults() = default;
  virtual std::optional<DialectKey> dialectForPosition(TranslationPosition position,
                                                       TranslationApp app) const = 0;
  virtual bool setDialect(DialectKey dialect, TranslationPosition position, TranslationApp app) = 0;
};

// The preferred dialect of each language.
class DialectPreferenceDefaults {
 public:
  virtual ~DialectPreferenceDefaults() = default;
  virtual std::map<LanguageKey, DialectKey> preferredDialects() const = 0;
  virtual bool savePreferredDialect(DialectKey dialect) = 0;
  virtual std::optional<DialectKey> preferredDialetForLanguageKey(LanguageKey language) const = 0;
};

// The saved speech configuration of each dialect.
class DialectConfigurationDefaults {
 public:
  virtual ~DialectConfigurationDefaults() = default;
  virtual std::map<DialectKey, Dialect::Configuration> dialectConfigurations() const = 0;
  virtual std::optional<Dialect::Configuration> configurationForDialect(
      DialectKey dialect) const = 0;
  virtual bool saveDialectConfiguration(const Dialect::Configuration& configuration) = 0;
  virtual std::optional<Dialect::Configuration> removeDialectConfiguration(DialectKey dialect) = 0;
};

// The user's dialect choices in a user-defaults suite, as plain
// property-list values under fixed keys, so that every app sharing the suite
// reads and writes the same entries. Nothing is cached: every read goes to
// the suite.
//
// Every read-modify-write (recents, preferences, configurations, removeAll,
// register_) runs as one transaction of the suite, so two processes writing
// the same entry at once both keep their update.
class DialectSettings final : public DialectUsageDefaults,
                              public DialectPositionDefaults,
                              public DialectPreferenceDefaults,
                              public DialectConfigurationDefaults {
 public:
  using Store = foundationkit::DefaultsStore;
  using Value = platform::defaults::Value;
  using Dictionary = platform::defaults::Dictionary;

  struct Key {
    static constexpr std::string_view preferred = "dialect.preferred";
    static constexpr std::string_view configurations = "dialect.configurations";
    // "dialect.source.<app>" and "dialect.target.<app>".
    static std::string position(TranslationPosition position, TranslationApp app);
    // "dialect.recent.<app>".
    static std::string recent(TranslationApp app);
    // Every key the store writes: per app context (in declaration order) its
    // source, target and recents keys, then the configurations and the
    // preferences.
    static std::vector<std::string> all();
  };

  // The suite of that name (absent: the program's standard suite); when the
  // platform refuses it, the standard suite instead.
  explicit DialectSettings(std::optional<std::string_view> suiteName);
  explicit DialectSettings(std::shared_ptr<Store> defaults);

  const std::shared_ptr<Store>& defaults() const { return defaults_; }

  std::vector<DialectKey> recentlyUsedDialects(TranslationApp app) const override;
  // The dialect becomes the most recent one; the context keeps at most five,
  // one per language, never `auto` (which is ignored).
  void appendRecentDialect(DialectKey dialect, TranslationApp app) override;

  std::optional<DialectKey> dialectForPosition(TranslationPosition position,
                                               TranslationApp app) const override;
  // Stores the selection and records it as recent. Always true.
  bool setDialect(DialectKey dialect, TranslationPosition position, TranslationApp app) override;

  std::map<LanguageKey, DialectKey> preferredDialects() const override;
  // The dialect becomes its language's preference. Always true.
  bool savePreferredDialect(DialectKey dialect) override;
  std::optional<DialectKey> preferredDialetForLanguageKey(LanguageKey language) const override;

  std::map<DialectKey, Dialect::Configuration> dialectConfigurations() const override;
  std::optional<Dialect::Configuration> configurationForDialect(DialectKey dialect) const override;
  // Files the configuration under its own dialect. Always true.
  bool saveDialectConfiguration(const Dialect::Configuration& configuration) override;
  // Gives what was stored (absent when it did not parse); writes nothing
  // when nothing was stored.
  std::optional<Dialect::Configuration> removeDialectConfiguration(DialectKey dialect) override;

  // Removes every key of Key::all(). Always true.
  bool removeAll();
  // The suite persists by itself. Always true.
  bool saveChanges() { return true; }
  // Every key of Key::all() that holds a value, with its value.
  Dictionary export_() const;
  // Writes every entry under its key, replacing what is stored; the
  // counterpart of export_().
  void register_(const Dictionary& defaults);

  // Runs `fn` as one transaction of the suite (see DefaultsStore), for
  // callers that read and write selections and recents together.
  bool transaction(const std::function<bool(Store::Transaction&)>& fn);
  // appendRecentDialect inside a transaction.
  static void appendRecentDialect(Store::Transaction& transaction, DialectKey dialect,
                                  TranslationApp app);

  // How stored values read. Each takes what is stored under its key (absent
  // when nothing is) and never fails: a value of the wrong type reads as
  // empty, entries that do not fit are skipped as described above each.
  //
  // A list of texts; any non-text element empties it; texts that are no
  // DialectKey are dropped.
  static std::vector<DialectKey> readRecents(const std::optional<Value>& stored);
  // A text that is a DialectKey raw value.
  static std::optional<DialectKey> readPosition(const std::optional<Value>& stored);
  // A map of texts; any non-text value empties it; entries whose key is no
  // LanguageKey or whose value is no DialectKey are dropped.
  static std::map<LanguageKey, DialectKey> readPreferred(const std::optional<Value>& stored);
  // A map of maps; entries whose key is no DialectKey or whose value does
  // not parse as a configuration are dropped.
  static std::map<DialectKey, Dialect::Configuration> readConfigurations(
      const std::optional<Value>& stored);

 private:
  std::shared_ptr<Store> defaults_;
};

}  // namespace translationkit
