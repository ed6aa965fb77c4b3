#include "widget/Data/CommonMistakesProvider.h"

#include <cstdio>
#include <cstdlib>

#include "platform/files/Bundle.h"

namespace widget {

std::string_view toString(CommonMistakeType type) {
  return type == CommonMistakeType::words ? "words" : "phrases";
}

std::optional<CommonMistakeType> commonMistakeTypeFromString(std::string_view raw) {
  if (raw == "words") return CommonMistakeType::words;
  if (raw == "phrases") return CommonMistakeType::phrases;
  return std::nullopt;
}

platform::Result<std::shared_ptr<CommonMistakesProvider>> CommonMistakesProvider::create() {
  return platform::Result<std::shared_ptr<CommonMistakesProvider>>::success(
      std::make_shared<CommonMistakesProvider>());
}

CommonMistakesProvider::CommonMistakesProvider() { openDatabase(); }

void CommonMistakesProvider::openDatabase() {
  pointer_.reset();
  const auto path = platform::files::Bundle::main().pathForResource("common-mistakes", "sqlite");
  if (!path) {
    std::fputs("The widget's resource \"common-mistakes.sqlite\" is missing from its bundle\n",
               stderr);
    std::abort();
  }
  pointer_ = detail::openReadOnly(*path);
  if (!pointer_) {
    std::fputs("\"error opening database\"\n", stdout);
    std::fflush(stdout);
  }
}

namespace {

// Steps through the rows; a NULL in either text ends the list there.
std::vector<CommonMistake> readMistakes(sqlite3_stmt* statement) {
  std::vector<CommonMistake> mistakes;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::optional<std::string> correct = detail::columnText(statement, 0);
    if (!correct) break;
    std::optional<std::string> wrong = detail::columnText(statement, 1);
    if (!wrong) break;
    mistakes.push_back({std::move(*correct), std::move(*wrong)});
  }
  return mistakes;
}

}  // namespace

std::vector<CommonMistake> CommonMistakesProvider::fetchCommonMistakesFromDB(CommonMistakeType with,
                                                                             int64_t limit) {
  const bool words = with == CommonMistakeType::words;
  // One row, as every timeline asks: a rowid drawn uniformly up to the
  // largest is one lookup instead of sorting the whole table. When the
  // draw falls into a gap of the rowids, the whole table is ordered
  // randomly instead; every row stays exactly as likely as with the random
  // ordering alone (1/M for the direct hit plus (M - n)/M · 1/n through the
  // fallback is 1/n for each of the n rows under the largest rowid M).
  if (limit == 1) {
    const char* sql =
        words ? "SELECT * FROM \"words\" WHERE rowid = (SELECT (random() & 9223372036854775807) "
                "% max(rowid) + 1 FROM \"words\")"
              : "SELECT * FROM \"phrases\" WHERE rowid = (SELECT (random() & "
                "9223372036854775807) % max(rowid) + 1 FROM \"phrases\")";
    const detail::Statement statement = detail::prepare(pointer_.get(), sql);
    if (!statement) return {};
    if (sqlite3_step(statement.get()) == SQLITE_ROW) {
      std::optional<std::string> correct = detail::columnText(statement.get(), 0);
      std::optional<std::string> wrong =
          correct ? detail::columnText(statement.get(), 1) : std::nullopt;
      if (!correct || !wrong) return {};
      return {{std::move(*correct), std::move(*wrong)}};
    }
  }
  // The table name comes only from the closed type; the limit is bound.
  const char* sql = words ? "SELECT * FROM \"words\" ORDER BY random() LIMIT ?1"
                          : "SELECT * FROM \"phrases\" ORDER BY random() LIMIT ?1";
  const detail::Statement statement = detail::prepare(pointer_.get(), sql);
  if (!statement) return {};
  sqlite3_bind_int64(statement.get(), 1, limit);
  return readMistakes(statement.get());
}

}  // namespace widget

std::size_t std::hash<widget::CommonMistake>::operator()(
    const widget::CommonMistake& mistake) const noexcept {
  const std::size_t correct = std::hash<std::string>{}(mistake.correct);
  return correct ^ (std::hash<std::string>{}(mistake.wrong) + 0x9e3779b97f4a7c15ULL +
                    (correct << 6) + (correct >> 2));
}
