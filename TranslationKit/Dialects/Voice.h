#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "TranslationKit/Dialects/AppleVoiceLanguage.h"
#include "TranslationKit/Dialects/RawValues.h"
#include "TranslationKit/Dialects/VoiceKey.h"

namespace translationkit {

// One text-to-speech voice of a dialect: which voice, its gender and who
// synthesizes it.
struct Voice {
  enum class Gender : uint8_t { male, female };

  // Where the speech is made: on the device or by the online service.
  enum class Source : uint8_t { online, offline };

  // The platform's speech synthesizer in a given voice language, or the
  // maker's online speech service.
  class Provider {
   public:
    struct Apple {
      AppleVoiceLanguage language;
      bool operator==(const Apple&) const = default;
    };
    struct Quorvex {
      bool operator==(const Quorvex&) const = default;
    };

    constexpr Provider(Apple apple) : kind_(apple) {}
    constexpr Provider(Quorvex quorvex) : kind_(quorvex) {}
    static constexpr Provider apple(AppleVoiceLanguage language) { return Apple{language}; }
    static constexpr Provider quorvex() { return Quorvex{}; }

    // Reads a provider back from its stored text and the voice language
    // stored beside it: "apple" needs the language; "qv_online", "ispeech"
    // and "quorvex" (texts older configurations hold) are the maker's
    // provider whatever the language. Anything else, in any other letter
    // case, is absent.
    static std::optional<Provider> fromValue(std::string_view value,
                                             std::optional<AppleVoiceLanguage> language);

    // "apple" for every platform voice, whatever its language; "quorvex".
    std::string_view rawValue() const;
    Source source() const;

    bool isApple() const { return std::holds_alternative<Apple>(kind_); }
    // The platform voice language; absent for the maker's provider.
    std::optional<AppleVoiceLanguage> appleLanguage() const;
    const std::variant<Apple, Quorvex>& kind() const { return kind_; }

    bool operator==(const Provider&) const = default;

   private:
    std::variant<Apple, Quorvex> kind_;
  };

  // The speech-speed scale every speech configuration uses.
  static constexpr double minSpeed = 0.0;
  static constexpr double defaultSpeed = 0.5;
  static constexpr double maxSpeed = 1.0;

  VoiceKey key;
  Gender gender;
  Provider provider;

  bool operator==(const Voice&) const = default;
};

// "male" or "female".
std::string_view rawValue(Voice::Gender gender);
template <>
std::optional<Voice::Gender> fromString<Voice::Gender>(std::string_view text);
template <>
std::span<const Voice::Gender> allCases<Voice::Gender>();

}  // namespace translationkit

template <>
struct std::hash<translationkit::Voice::Gender>
    : translationkit::RawValueHash<translationkit::Voice::Gender> {};

template <>
struct std::hash<translationkit::Voice::Source> {
  std::size_t operator()(translationkit::Voice::Source source) const noexcept {
    return source == translationkit::Voice::Source::online ? 0 : 1;
  }
};

template <>
struct std::hash<translationkit::Voice::Provider> {
  std::size_t operator()(const translationkit::Voice::Provider& provider) const noexcept;
};

template <>
struct std::hash<translationkit::Voice> {
  std::size_t operator()(const translationkit::Voice& voice) const noexcept;
};
