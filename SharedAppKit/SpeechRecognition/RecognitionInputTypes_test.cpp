/*
 * Checks that the reported input type follows the class of the service object and not the type it
 * claims. One real online service and two fakes go through both mapping functions, and only the
 * real one may give the online values.
 */
#include "SharedAppKit/SpeechRecognition/RecognitionInputTypes.h"

#include <gtest/gtest.h>

#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"
#include "SpeechKit/testing/FakeRecognitionService.h"

namespace sharedappkit {
namespace {

using translationkit::Asr;
using translationkit::AsrKey;
using translationkit::Dialect;
using translationkit::DialectKey;
using translationkit::TextTranslationInputType;

TEST(RecognitionInputTypes, OnlineServiceByItsClassAlone) {
  const Dialect dialect(DialectKey::en_us, std::nullopt, std::nullopt,
                        translationkit::AsrMap{{Asr::Provider::quorvexOnline,
                                                {AsrKey::en_us, Asr::Provider::quorvexOnline}}},
                        0, "English", "English", {});
  // The mapping calls no method of the service, so these connection values only have to be enough
  // to construct the object.
  auto online = speechkit::QuorvexOnlineSpeechRecognitionService::make(
      dialect,
      speechkit::SpeechSocketConfiguration(443, "/", "a", "b", "c", "d", "1234", "h", true),
      nullptr);
  // Reporting itself as online does not make a service the online one.
  auto lookalike = speechkit::testing::FakeRecognitionService::make(
      dialect, speechkit::SpeechRecognitionServiceType::quorvexOnline);
  auto system = speechkit::testing::FakeRecognitionService::make(
      dialect, speechkit::SpeechRecognitionServiceType::apple);

  EXPECT_EQ(voiceModeInputType(*online), TextTranslationInputType::voiceModeSpeechOnline);
  EXPECT_EQ(keyboardInputType(*online), TextTranslationInputType::messagesExtensionSpeechOnline);
  // Base pointers hide the concrete class from the calls below, so the result rests on the runtime
  // type: the fake claiming to be online must come out exactly like the system one.
  for (const speechkit::SpeechRecognitionService* other :
       {static_cast<speechkit::SpeechRecognitionService*>(lookalike.get()),
        static_cast<speechkit::SpeechRecognitionService*>(system.get())}) {
    EXPECT_EQ(voiceModeInputType(*other), TextTranslationInputType::voiceModeSpeechSystem);
    EXPECT_EQ(keyboardInputType(*other), TextTranslationInputType::messagesExtensionSpeechSystem);
  }
}

}  // namespace
}  // namespace sharedappkit
