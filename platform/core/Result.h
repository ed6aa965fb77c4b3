/*
 * Holds either a value or an Error and lets callers chain, unwrap or dispatch on the outcome.
 * Exceptions enter through catching, which turns whatever was thrown into an Error, and leave
 * through resolve, which throws the stored one. In between, map and flatMap hand a failure on and
 * skip their closure. The void specialization chains the same way but passes no value and stores
 * just an optional Error.
 */
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/core/Error.h"

namespace platform {

template <typename T>
class Result;

namespace detail {

// False for every type but a Result; flatMap uses it to reject other closures with a readable
// message.
template <typename R>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {};

// Turns whatever a throwing callable threw into an `Error`: an `Error` stays
// itself, a standard exception keeps its text.
inline Error currentExceptionAsError() {
  try {
    // Rethrows the exception in flight to sort it by type, so the function must be called from
    // within a catch block. With no exception in flight a bare throw terminates the process.
    throw;
  } catch (const Error& error) {
    // Tested before std::exception, because an Error is one too and the broader handler would keep
    // only its text.
    return error;
  } catch (const std::exception& e) {
    return Error(std::string(Error::exceptionDomain), 0, e.what());
  } catch (...) {
    return Error(std::string(Error::exceptionDomain), 0, "unknown exception");
  }
}

}  // namespace detail

// A success value or an error: the completion type of every asynchronous
// operation.
template <typename T>
class Result {
 public:
  using Value = T;

  // The alternative is chosen by position, not by type, so the two cases stay distinct even when T
  // converts to Error.
  static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
  static Result failure(Error error) { return Result(std::in_place_index<1>, std::move(error)); }

  // Runs `fn` once; its value is the success, anything it throws the failure.
  template <typename F>
  requires std::is_invocable_r_v<T, F>
  static Result catching(F&& fn) {
    try {
      return success(std::forward<F>(fn)());
    } catch (...) {
      return failure(detail::currentExceptionAsError());
    }
  }

  bool isSuccess() const { return storage_.index() == 0; }
  bool isFailure() const { return storage_.index() == 1; }

  std::optional<T> value() const& {
    if (isSuccess()) return std::get<0>(storage_);
    return std::nullopt;
  }
  std::optional<T> value() && {
    // Moves the value out; the object still reports success afterwards, with a moved-from value.
    if (isSuccess()) return std::move(std::get<0>(storage_));
    return std::nullopt;
  }
  std::optional<Error> error() const {
    if (isFailure()) return std::get<1>(storage_);
    return std::nullopt;
  }

  // Unchecked access for callers that tested the case first.
  const T& successValue() const { return std::get<0>(storage_); }
  const Error& failureError() const { return std::get<1>(storage_); }

  template <typename F>
  auto map(F&& fn) const -> Result<std::invoke_result_t<F, const T&>> {
    using U = std::invoke_result_t<F, const T&>;
    // The closure's result type may differ from T, so the failure is rebuilt as a Result<U> around
    // a copy of the error.
    if (isFailure()) return Result<U>::failure(failureError());
    // A closure returning void leaves nothing to store, so it is called for its effect and the
    // result is a plain success.
    if constexpr (std::is_void_v<U>) {
      std::forward<F>(fn)(successValue());
      return Result<U>::success();
    } else {
      return Result<U>::success(std::forward<F>(fn)(successValue()));
    }
  }

  template <typename F>
  auto flatMap(F&& fn) const -> std::invoke_result_t<F, const T&> {
    using R = std::invoke_result_t<F, const T&>;
    static_assert(detail::IsResult<R>::value, "flatMap's closure must return a Result");
    if (isFailure()) return R::failure(failureError());
    return std::forward<F>(fn)(successValue());
  }

  // The success value; a failure throws its error.
  const T& resolve() const& {
    if (isFailure()) throw failureError();
    return successValue();
  }
  // Returns by value, since a reference into an expiring Result would dangle.
  T resolve() && {
    if (isFailure()) throw failureError();
    return std::move(std::get<0>(storage_));
  }

  std::optional<T> resolveOrNull() const { return value(); }

  void handle(const std::function<void(const T&)>& onSuccess,
              const std::function<void(const Error&)>& onError = nullptr) const {
    if (isSuccess()) {
      if (onSuccess) onSuccess(successValue());
    } else if (onError) {
      onError(failureError());
    }
  }

 private:
  template <size_t I, typename A>
  Result(std::in_place_index_t<I> tag, A&& payload) : storage_(tag, std::forward<A>(payload)) {}

  // Index 0 is success and index 1 failure; the factories, the tests and each std::get rely on
  // this order.
  std::variant<T, Error> storage_;
};

template <>
class Result<void> {
 public:
  using Value = void;

  static Result success() { return Result(); }
  static Result failure(Error error) { return Result(std::move(error)); }

  template <typename F>
  requires std::is_invocable_v<F>
  static Result catching(F&& fn) {
    try {
      std::forward<F>(fn)();
      return success();
    } catch (...) {
      return failure(detail::currentExceptionAsError());
    }
  }

  bool isSuccess() const { return !error_.has_value(); }
  bool isFailure() const { return error_.has_value(); }
  const std::optional<Error>& error() const { return error_; }
  // Requires isFailure(): on a success the optional is empty and dereferencing it is undefined.
  const Error& failureError() const { return *error_; }

  template <typename F>
  auto map(F&& fn) const -> Result<std::invoke_result_t<F>> {
    using U = std::invoke_result_t<F>;
    if (isFailure()) return Result<U>::failure(*error_);
    if constexpr (std::is_void_v<U>) {
      std::forward<F>(fn)();
      return Result<U>::success();
    } else {
      return Result<U>::success(std::forward<F>(fn)());
    }
  }

  template <typename F>
  auto flatMap(F&& fn) const -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    static_assert(detail::IsResult<R>::value, "flatMap's closure must return a Result");
    if (isFailure()) return R::failure(*error_);
    return std::forward<F>(fn)();
  }

  void resolve() const {
    if (isFailure()) throw *error_;
  }

  void handle(const std::function<void()>& onSuccess,
              const std::function<void(const Error&)>& onError = nullptr) const {
    if (isSuccess()) {
      if (onSuccess) onSuccess();
    } else if (onError) {
      onError(*error_);
    }
  }

 private:
  // An empty error means success. The constructor is private, so callers must name the outcome
  // through success() or failure().
  Result() = default;
  explicit Result(Error error) : error_(std::in_place, std::move(error)) {}

  std::optional<Error> error_;
};

}  // namespace platform
