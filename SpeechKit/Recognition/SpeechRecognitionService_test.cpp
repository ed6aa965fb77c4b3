/*
 * Checks the service type strings, both error classes, the notification name and the short form of
 * startRecognition(). The error tests go through `platform::Error` and back, so they cover the
 * domain, the number and the payload that survive the conversion. The last test drives a fake
 * service and compares the calls it logged.
 */
#include "SpeechKit/Recognition/SpeechRecognitionService.h"

#include <gtest/gtest.h>

#include <string>

#include "SpeechKit/testing/FakeRecognitionService.h"

namespace speechkit {
namespace {

using Code = SpeechRecognitionServiceError::Code;

TEST(SpeechRecognitionServiceType, StringsRoundTripExactly) {
  const struct {
    SpeechRecognitionServiceType type;
    std::string text;
  } cases[] = {
      {SpeechRecognitionServiceType::apple, "apple"},
      {SpeechRecognitionServiceType::online, "online"},
      {SpeechRecognitionServiceType::quorvexOffline, "quorvexOffline"},
      {SpeechRecognitionServiceType::quorvexOnline, "quorvexOnline"},
      {SpeechRecognitionServiceType::unknown, "unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toString(c.type), c.text);
    // The lookup returns an optional, so a text that is not found compares unequal to the type and
    // fails here too.
    EXPECT_EQ(serviceTypeFromString(c.text), c.type) << c.text;
  }
  // Near misses: wrong case, no text and a leading space must each give none, not the value
  // `unknown`.
  for (const char* other : {"Apple", "", "UNKNOWN", "quorvexonline", " apple"}) {
    EXPECT_EQ(serviceTypeFromString(other), std::nullopt) << other;
  }
}

TEST(ASRError, BothCasesGiveTheirErrorBack) {
  const platform::Error error("Some.Domain", 42, "went wrong");
  const ASRError recoverable = ASRError::recoverable(error);
  const ASRError unrecoverable = ASRError::unrecoverable(error);
  EXPECT_TRUE(recoverable.isRecoverable());
  EXPECT_FALSE(unrecoverable.isRecoverable());
  EXPECT_EQ(recoverable.underlyingError(), error);
  EXPECT_EQ(unrecoverable.underlyingError(), error);
}

TEST(SpeechRecognitionServiceError, DomainAndCodeOfEveryCase) {
  const struct {
    Code code;
    int64_t number;
  } cases[] = {
      {Code::emptyText, 1},
      {Code::dialectNotSupported, 2},
      {Code::authorizationDenied, 3},
      {Code::authorizationNotDetermined, 4},
      {Code::authorizationRestricted, 5},
      {Code::couldNotInitialize, 6},
      {Code::futureUndefined, 7},
  };
  // `connectionFailed` is not in this table because it is the one case with a payload; it is
  // checked on its own below.
  for (const auto& c : cases) {
    const platform::Error error = speechRecognitionServiceError(c.code);
    EXPECT_EQ(error.domain(), "SpeechKit.SpeechRecognitionServiceError");
    EXPECT_EQ(error.code(), c.number);
    // ASSERT ends the test on null, since the next lines dereference the same pointer.
    ASSERT_NE(error.as<SpeechRecognitionServiceError>(), nullptr);
    EXPECT_EQ(error.as<SpeechRecognitionServiceError>()->code(), c.code);
    EXPECT_FALSE(error.as<SpeechRecognitionServiceError>()->underlyingError());
  }

  const platform::Error transport("Stream", 2, "reset by peer");
  const platform::Error failed =
      SpeechRecognitionServiceError::connectionFailed(transport).toError();
  EXPECT_EQ(failed.domain(), "SpeechKit.SpeechRecognitionServiceError");
  EXPECT_EQ(failed.code(), 0);
  const auto* kind = failed.as<SpeechRecognitionServiceError>();
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->code(), Code::connectionFailed);
  // An empty optional never equals an error, so this checks both that the payload is there and
  // that it is the same one.
  EXPECT_EQ(kind->underlyingError(), transport);
}

TEST(StartedRecognitionNotification, NameIsTheSystemsString) {
  EXPECT_EQ(quorvexOnlineSpeechRecognitionServiceStartedRecognition(),
            "com.quorvex.notification.QuorvexOnlineSpeechRecognitionServiceStartedRecognition");
  // Comparing addresses shows that each call returns the same string object, so callers may keep
  // the reference.
  EXPECT_EQ(&quorvexOnlineSpeechRecognitionServiceStartedRecognition(),
            &quorvexOnlineSpeechRecognitionServiceStartedRecognition());
}

TEST(SpeechRecognizable, ShortStartIsTheLongFormWithDefaults) {
  auto service = testing::FakeRecognitionService::make(translationkit::Dialect::auto_());
  service->startRecognition();
  service->startRecognition({"a", "b"}, false, SpeechRecognizableTaskHint::search);
  // A start entry reads strings, partial results, hint. The short form must log no strings, true
  // and 0 (`unspecified`); the second call logs false and 2 (`search`). A single `reset` is
  // expected, after the second start.
  EXPECT_EQ(service->log(),
            (std::vector<std::string>{"start(|true|0)", "start(a,b|false|2)", "reset"}));
}

}  // namespace
}  // namespace speechkit
