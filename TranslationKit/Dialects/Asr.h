#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "TranslationKit/Dialects/AsrKey.h"
#include "TranslationKit/Dialects/RawValues.h"

namespace translationkit {

// One speech-recognition entry of a dialect: the locale key handed to a
// recogniser and the recogniser that takes it.
struct Asr {
  enum class Provider : uint8_t {
    apple,           // the platform's recogniser
    android,         // never used by the built-in table
    quorvexOnline,   // the maker's online recognition service
    quorvexOffline,  // the maker's downloadable offline recognition
  };

  AsrKey key;
  Provider provider;

  bool operator==(const Asr&) const = default;
};

// A dialect's recognition entries: one per provider, each entry's own
// `provider` equal to its key.
using AsrMap = std::map<Asr::Provider, Asr>;

// "apple", "android", "qv_online", "qv_offline".
std::string_view rawValue(Asr::Provider provider);
template <>
std::optional<Asr::Provider> fromString<Asr::Provider>(std::string_view text);
template <>
std::span<const Asr::Provider> allCases<Asr::Provider>();

}  // namespace translationkit

template <>
struct std::hash<translationkit::Asr::Provider>
    : translationkit::RawValueHash<translationkit::Asr::Provider> {};

template <>
struct std::hash<translationkit::Asr> {
  std::size_t operator()(const translationkit::Asr& asr) const noexcept;
};
