/*
 * Pins down the cache helpers of audio retrieval: how a rate becomes text, how that text goes into
 * a key and its digest into a file name, which bytes pass as audio, and what a failure line
 * reveals. The helpers are called directly, with no server or queue. The rate text is part of the
 * key, so a change in its format would change the file names too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"

namespace speechkit {
namespace {

using namespace std::string_view_literals;

TEST(TTSCache, RateIsWrittenShortestWithAFraction) {
  struct Case {
    std::optional<double> rate;
    const char* text;
  };
  // The text has the fewest digits that read back as the same double. An absent rate reads "0.0",
  // just like a rate of zero, so both lead to one file below.
  const Case cases[] = {{0.5, "0.5"},   {1.0, "1.0"},
                        {0.75, "0.75"}, {std::nullopt, "0.0"},
                        {0.0, "0.0"},   {2.0, "2.0"},
                        {0.1, "0.1"},   {1e-7, "1e-07"},
                        {-3.0, "-3.0"}, {1.0 / 3, "0.3333333333333333"}};
  for (const Case& c : cases) EXPECT_EQ(formattedRate(c.rate), c.text);
}

// Digests from Python's hashlib.md5 of the same keys.
TEST(TTSCache, FileNameIsTheProviderAndTheKeyDigest) {
  struct Case {
    std::optional<double> rate;
    const char* key;
    const char* file;
  };
  const Case cases[] = {
      {0.5, "_hello + en-US + female + 0.5", "quorvexTTS_802bc3ac7c63d1098b58456038daedcd.mp3"},
      {std::nullopt, "_hello + en-US + female + 0.0",
       "quorvexTTS_502279eb919f3ea3c96fe865b0e2f955.mp3"},
      {0.0, "_hello + en-US + female + 0.0", "quorvexTTS_502279eb919f3ea3c96fe865b0e2f955.mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ttsCacheKey("hello", "en-US", "female", c.rate), c.key);
    EXPECT_EQ(ttsCacheFileName("quorvexTTS", "hello", "en-US", "female", c.rate), c.file);
  }
  // A lone 0xff byte is not valid UTF-8; such a text gets no file name at all.
  EXPECT_EQ(ttsCacheFileName("quorvexTTS", "\xff", "en-US", "female", 0.5), std::nullopt);
}

TEST(TTSCache, OnlyAudioLooksLikeAudio) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool audio;
  };
  // The sv literals carry their length, so the zero bytes inside the headers survive; a plain char
  // pointer would end at the first one.
  auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // In the rejected frames one field is off: 0xEB has version bits 01, which are reserved, and
  // 0xF0 has bit rate index 15, which is not allowed.
  const Case cases[] = {
      {"ID3 tag", text("ID3\x04\x00\x00\x00\x00\x00\x00"sv), true},
      {"MPEG-1 layer III frame", {0xFF, 0xFB, 0x90, 0x64}, true},
      {"MPEG-2 layer III frame", {0xFF, 0xF3, 0x48, 0xC4}, true},
      {"WAVE", text("RIFF\x24\x00\x00\x00WAVEfmt "sv), true},
      {"RIFF of another kind", text("RIFF\x24\x00\x00\x00AVI LIST"sv), false},
      {"HTML page", text("<!DOCTYPE html><html>"), false},
      {"JSON error", text("{\"error\":\"quota\"}"), false},
      {"reserved MPEG version", {0xFF, 0xEB, 0x90, 0x64}, false},
      {"bad bit rate", {0xFF, 0xFB, 0xF0, 0x64}, false},
      {"too short", {0xFF, 0xFB}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeAudio(c.bytes), c.audio) << c.name;
}

TEST(TTSCache, RequestFailureLineNeverHoldsTheText) {
  // The length is counted in bytes: 14 for "SECRET-MARKER-" and 7 for "Grüße", whose two non-ASCII
  // letters take two each, which gives the 21 below.
  const std::string marker = "SECRET-MARKER-Grüße";
  const std::string line = requestNotGeneratedLogLine("quorvexTTS", marker, "de-DE", std::nullopt);
  EXPECT_EQ(line.find("SECRET"), std::string::npos);
  EXPECT_EQ(line,
            "Request for provider 'quorvexTTS' could not be generated with text of 21 bytes, "
            "'voice 'de-DE' and rate '0.0'");
}

}  // namespace
}  // namespace speechkit
