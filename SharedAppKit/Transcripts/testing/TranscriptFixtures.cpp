/*
 * Builds the values that transcript tests share and wraps the store's completion-style calls so
 * that they read as plain functions. start and say both go through expectOneSuccess, which turns a
 * callback into a returned identifier and records a test failure if the call fails or its
 * completion does not run exactly once. The remaining helpers make dates on one fixed day, read
 * files whole and query a database file through the sqlite3 program.
 */
#include "SharedAppKit/Transcripts/testing/TranscriptFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/files/testing/Command.h"
#include "platform/text/Locale.h"

namespace sharedappkit::testing {

std::shared_ptr<translationkit::DialectDataSource> dialects() {
  return std::make_shared<translationkit::DialectDataSource>(
      nullptr, platform::text::Locale{"en_US", "en", "US"});
}

translationkit::TextTranslation translation(std::string text, translationkit::DialectKey key,
                                            std::optional<std::string> transliteration) {
  auto dialect = dialects()->dialectForKey(key);
  EXPECT_TRUE(dialect.has_value());
  // The plain translation supplies only its text and dialect; it is rebuilt because the
  // transliteration goes in through the full constructor.
  auto plain = translationkit::TextTranslation::plain(std::move(text), *dialect);
  return translationkit::TextTranslation(plain.text(), plain.dialect(), std::nullopt, std::nullopt,
                                         std::move(transliteration), std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt);
}

TranscriptDate at(int hour, int minute, double second) {
  // 2026-03-14T00:00:00Z
  return TranscriptDate{1773446400.0 + hour * 3600.0 + minute * 60.0 + second};
}

namespace {

// Runs `call` with a completion that expects one success and keeps its id.
template <typename Call>
platform::objectstore::ObjectId expectOneSuccess(Call call) {
  platform::objectstore::ObjectId id;
  int calls = 0;
  // The lambda captures locals by reference, so the completion must run before `call` returns.
  call([&](const platform::Result<platform::objectstore::ObjectId>& result) {
    ++calls;
    EXPECT_FALSE(result.isFailure()) << result.failureError().message();
    if (!result.isFailure()) id = result.successValue();
  });
  EXPECT_EQ(calls, 1);
  return id;
}

}  // namespace

platform::objectstore::ObjectId start(
    TranscriptsStore& store, const std::string& name, TranscriptDate startDate,
    const std::vector<TranscriptsStore::ParticipantInfo>& people) {
  return expectOneSuccess(
      [&](auto completion) { store.startTranscript(name, startDate, people, completion); });
}

platform::objectstore::ObjectId say(
    TranscriptsStore& store, const platform::objectstore::ObjectId& transcript,
    const std::string& userID, TranscriptDate date, const std::string& dialectKey,
    const std::string& text, const std::vector<translationkit::TextTranslation>& translations) {
  return expectOneSuccess([&](auto completion) {
    store.addUtteranceToTranscript(transcript, userID, date, dialectKey, text, std::nullopt,
                                   translations, completion);
  });
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators skip no whitespace; a file that cannot be opened reads as an empty
  // string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sqlite3(const std::filesystem::path& file, const std::string& sql) {
  // The SQL sits inside double quotes for the shell, so its string literals need single quotes.
  return platform::files::testing::commandOutput("sqlite3 " + quoted(file) + " \"" + sql + "\"");
}

}  // namespace sharedappkit::testing
