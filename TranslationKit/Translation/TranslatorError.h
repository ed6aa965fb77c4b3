#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Error.h"

namespace translationkit {

// Why a translator or service gave no translation. As a platform::Error its
// domain is "TranslationKit.TranslatorError" and its code the case's
// position (0 to 5); `as<TranslatorError>()` gives the case back.
struct TranslatorError {
  struct InvalidInputParameters {
    std::string message;
    friend bool operator==(const InvalidInputParameters&, const InvalidInputParameters&) = default;
  };
  struct ParsingFailure {
    friend bool operator==(const ParsingFailure&, const ParsingFailure&) = default;
  };
  struct InvalidApiResponse {
    friend bool operator==(const InvalidApiResponse&, const InvalidApiResponse&) = default;
  };
  // A translation is still running.
  struct Busy {
    friend bool operator==(const Busy&, const Busy&) = default;
  };
  // No usable result came back, such as an output of the other kind.
  struct NoResult {
    friend bool operator==(const NoResult&, const NoResult&) = default;
  };
  struct NotPrepared {
    friend bool operator==(const NotPrepared&, const NotPrepared&) = default;
  };
  using Case = std::variant<InvalidInputParameters, ParsingFailure, InvalidApiResponse, Busy,
                            NoResult, NotPrepared>;

  static constexpr std::string_view errorDomain = "TranslationKit.TranslatorError";

  static TranslatorError invalidInputParameters(std::string message) {
    return {InvalidInputParameters{std::move(message)}};
  }
  static TranslatorError parsingFailure() { return {ParsingFailure{}}; }
  static TranslatorError invalidApiResponse() { return {InvalidApiResponse{}}; }
  static TranslatorError busy() { return {Busy{}}; }
  static TranslatorError noResult() { return {NoResult{}}; }
  static TranslatorError notPrepared() { return {NotPrepared{}}; }

  // The error as completions carry it.
  static platform::Error make(TranslatorError error) {
    return platform::Error::from(std::move(error));
  }

  template <typename C>
  bool is() const {
    return std::holds_alternative<C>(value);
  }

  int64_t errorCode() const { return static_cast<int64_t>(value.index()); }
  // The message of `invalidInputParameters`; a fixed text naming the case
  // otherwise.
  std::string errorMessage() const;

  friend bool operator==(const TranslatorError&, const TranslatorError&) = default;

  Case value;
};

}  // namespace translationkit
