/*
 * Tests Result for values and for void, together with the Error it carries. The cases follow an
 * error from where it is thrown, through catching, map and flatMap, to the point where resolve
 * throws it again or handle reports it. Closures that must not run increment a counter, so a wrong
 * call shows up as a count. The last tests look at Error alone: its factories, its typed payload
 * and its user info.
 */
#include "platform/core/Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

struct ParseError {
  static constexpr std::string_view errorDomain = "ParseError";
  int line = 0;
  int errorCode() const { return 7; }
  std::string errorMessage() const { return "bad line " + std::to_string(line); }
};

TEST(Result, CatchingKeepsTheVeryErrorThrown) {
  const Error thrown("Net", 42, "offline", {{"OriginalHttpResponseData", Error::Bytes{1, 2}}});
  auto result = Result<int>::catching([&]() -> int { throw thrown; });
  ASSERT_TRUE(result.isFailure());
  // Compares whole errors; the byte payload in the user info makes this more than a check of code
  // and text.
  EXPECT_EQ(*result.error(), thrown);
  EXPECT_FALSE(result.value().has_value());

  auto fromStd = Result<int>::catching([]() -> int { throw std::runtime_error("disk full"); });
  EXPECT_EQ(fromStd.error()->message(), "disk full");

  auto fine = Result<int>::catching([] { return 5; });
  EXPECT_EQ(fine.value(), 5);
  EXPECT_FALSE(fine.error().has_value());
}

TEST(Result, MapAndFlatMapSkipTheirClosureOnFailure) {
  int calls = 0;
  auto failed = Result<int>::failure(Error::text("nope"));
  auto mapped = failed.map([&](int v) {
    ++calls;
    return std::to_string(v);
  });
  // This closure returns a Result<double>, so the failure also has to change its value type on the
  // way through.
  auto flat = failed.flatMap([&](int v) {
    ++calls;
    return Result<double>::success(v);
  });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(mapped.error()->message(), "nope");
  EXPECT_EQ(flat.error()->message(), "nope");

  auto ok = Result<int>::success(3);
  EXPECT_EQ(ok.map([](int v) { return v * 2; }).value(), 6);
  // A success may still turn into a failure: the closure's own Result is returned as it is, not
  // wrapped in another.
  EXPECT_EQ(
      ok.flatMap([](int) { return Result<int>::failure(Error::text("inner")); }).error()->message(),
      "inner");
  EXPECT_EQ(
      ok.flatMap([](int v) { return Result<std::string>::success(std::to_string(v)); }).value(),
      "3");
}

TEST(Result, ResolveRethrowsAndResolveOrNullSwallows) {
  const Error stored("D", 9, "stored");
  auto failed = Result<std::string>::failure(stored);
  try {
    // A named Result picks the const overload that returns a reference; the temporary further down
    // picks the one that moves its value out.
    failed.resolve();
    FAIL() << "resolve() did not throw";
  } catch (const Error& e) {
    EXPECT_EQ(e, stored);
  }
  EXPECT_FALSE(failed.resolveOrNull().has_value());
  EXPECT_EQ(Result<std::string>::success("v").resolve(), "v");

  EXPECT_THROW(Result<void>::failure(stored).resolve(), Error);
  EXPECT_NO_THROW(Result<void>::success().resolve());
}

// Each case throws by another route and is caught as std::exception, so what() must yield "domain
// code: message" through the base class alone.
TEST(Result, AThrownErrorIsAStandardExceptionNamingDomainCodeAndMessage) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    std::string what;
  };
  const Case cases[] = {
      {"an error thrown as it is", [] { throw Error("Net", -1009, "offline"); },
       "Net -1009: offline"},
      {"a typed error", [] { throw Error::from(ParseError{4}); }, "ParseError 7: bad line 4"},
      {"a text", [] { throw Error::text("boom"); }, "Text 1: boom"},
      {"a failed result resolved", [] { Result<int>::failure(Error("D", 9, "stored")).resolve(); },
       "D 9: stored"},
      {"a copy keeps its own text",
       [] {
         // The copy is assigned over before it is thrown, so what() has to follow the assigned
         // error and not text left from the first one.
         Error copy = Error::text("first");
         copy = Error("Other", 2, "second");
         throw copy;
       },
       "Other 2: second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.thrower();
      // Records the failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.what);
    }
  }
}

TEST(Result, HandleCallsOnlyTheMatchingHandlerWhenPresent) {
  struct Case {
    bool success;
    bool withSuccessHandler;
    bool withErrorHandler;
    int expectedSuccessCalls;
    int expectedErrorCalls;
  };
  // In the third row a success has no success handler; the error handler must stay silent rather
  // than stand in for it. The last two rows are failures with nobody to tell, which handle passes
  // over quietly.
  const Case cases[] = {
      {true, true, true, 1, 0},   {false, true, true, 0, 1},   {true, false, true, 0, 0},
      {false, true, false, 0, 0}, {false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    int successCalls = 0, errorCalls = 0;
    auto result = c.success ? Result<int>::success(1) : Result<int>::failure(Error::text("e"));
    // Left empty unless the case sets it, which is how a missing handler reaches handle.
    std::function<void(const int&)> onSuccess;
    std::function<void(const Error&)> onError;
    if (c.withSuccessHandler) onSuccess = [&](const int&) { ++successCalls; };
    if (c.withErrorHandler) onError = [&](const Error&) { ++errorCalls; };
    result.handle(onSuccess, onError);
    EXPECT_EQ(successCalls, c.expectedSuccessCalls);
    EXPECT_EQ(errorCalls, c.expectedErrorCalls);
  }
}

TEST(Result, VoidResultMapsAndCatches) {
  auto ok = Result<void>::catching([] {});
  EXPECT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.map([] { return 4; }).value(), 4);
  auto bad = Result<void>::catching([] { throw Error::text("boom"); });
  int calls = 0;
  // The closure would return a value, so the failure crosses from Result<void> to Result<int>
  // without running it.
  EXPECT_TRUE(bad.map([&] { return ++calls; }).isFailure());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(bad.error()->message(), "boom");
}

TEST(Error, FactoriesAndTypedPayload) {
  Error plain("com.example", -3, "went wrong");
  EXPECT_EQ(plain.domain(), "com.example");
  EXPECT_EQ(plain.code(), -3);
  EXPECT_EQ(plain.localizedDescription(), "went wrong");
  // The message is the one user-info entry of a freshly made error.
  ASSERT_EQ(plain.userInfo().size(), 1u);
  EXPECT_EQ(*plain.userInfoText(Error::localizedDescriptionKey), "went wrong");
  // An error made from plain parts carries no typed payload, so the typed lookup gives null.
  EXPECT_EQ(plain.as<ParseError>(), nullptr);

  Error text = Error::text("just text");
  EXPECT_EQ(text.message(), "just text");
  EXPECT_EQ(text.domain(), Error::textDomain);

  Error typed = Error::from(ParseError{12});
  EXPECT_EQ(typed.domain(), "ParseError");
  EXPECT_EQ(typed.code(), 7);
  EXPECT_EQ(typed.message(), "bad line 12");
  ASSERT_NE(typed.as<ParseError>(), nullptr);
  EXPECT_EQ(typed.as<ParseError>()->line, 12);

  // The typed kind survives being thrown through a Result.
  auto result = Result<int>::catching([]() -> int { throw Error::from(ParseError{3}); });
  // Would be null if catching had rebuilt the error from its domain, code and message instead of
  // keeping the object.
  ASSERT_NE(result.error()->as<ParseError>(), nullptr);
  EXPECT_EQ(result.error()->as<ParseError>()->line, 3);
}

TEST(Error, UserInfoValuesKeepTheirKind) {
  Error error("Http", 404, "Not found");
  error.setUserInfo("OriginalHttpResponseData", Error::Bytes{'{', '}'});
  error.setUserInfo("retry", int64_t{2});
  EXPECT_EQ(*error.userInfoBytes("OriginalHttpResponseData"), (Error::Bytes{'{', '}'}));
  // The key exists but holds bytes; asking for text gives null, not a conversion.
  EXPECT_EQ(error.userInfoText("OriginalHttpResponseData"), nullptr);
  EXPECT_EQ(*error.userInfoInteger("retry"), 2);
  EXPECT_EQ(error.userInfoValue("missing"), nullptr);
}

}  // namespace
}  // namespace platform
