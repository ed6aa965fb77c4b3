#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SharedAppKit/Transcripts/TranscriptsStore.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/TextTranslation.h"

namespace sharedappkit::testing {

// An en_US data source over the built-in dialect table.
std::shared_ptr<translationkit::DialectDataSource> dialects();

// A plain translation into the dialect of `key` (a known key).
translationkit::TextTranslation translation(std::string text, translationkit::DialectKey key,
                                            std::optional<std::string> transliteration = {});

// The seconds of a UTC time on 2026-03-14.
TranscriptDate at(int hour, int minute = 0, double second = 0);

// Starts a transcript and hands back its identifier; fails the test on error.
platform::objectstore::ObjectId start(TranscriptsStore& store, const std::string& name,
                                      TranscriptDate startDate,
                                      const std::vector<TranscriptsStore::ParticipantInfo>& people);
// Adds an utterance and hands back its identifier; fails the test on error.
platform::objectstore::ObjectId say(
    TranscriptsStore& store, const platform::objectstore::ObjectId& transcript,
    const std::string& userID, TranscriptDate date, const std::string& dialectKey,
    const std::string& text, const std::vector<translationkit::TextTranslation>& translations);

// A path quoted for the shell; the whole bytes of a file.
std::string quoted(const std::filesystem::path& path);
std::string readFile(const std::filesystem::path& path);

// Runs `sql` with the sqlite3 program on `file`; its output without the
// trailing line break.
std::string sqlite3(const std::filesystem::path& file, const std::string& sql);

}  // namespace sharedappkit::testing
