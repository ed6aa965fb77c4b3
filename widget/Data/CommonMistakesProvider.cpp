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

std::vector<CommonMistake> CommonMistakesProvider::fetchCommonMistakesFromDB(CommonMistakeType with,
                                                                             int64_t limit) {
  // The table name comes only from the closed type; the limit is bound.
  const char* sql = with == CommonMistakeType::words
                        ? "SELECT * FROM \"words\" ORDER BY random() LIMIT ?1"
                        : "SELECT * FROM \"phrases\" ORDER BY random() LIMIT ?1";
  std::vector<CommonMistake> mistakes;
  const detail::Statement statement = detail::prepare(pointer_.get(), sql);
  if (!statement) return mistakes;
  sqlite3_bind_int64(statement.get(), 1, limit);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    std::optional<std::string> correct = detail::columnText(statement.get(), 0);
    if (!correct) break;
    std::optional<std::string> wrong = detail::columnText(statement.get(), 1);
    if (!wrong) break;
    mistakes.push_back({std::move(*correct), std::move(*wrong)});
  }
  return mistakes;
}

}  // namespace widget

std::size_t std::hash<widget::CommonMistake>::operator()(
    const widget::CommonMistake& mistake) const noexcept {
  const std::size_t correct = std::hash<std::string>{}(mistake.correct);
  return correct ^ (std::hash<std::string>{}(mistake.wrong) + 0x9e3779b97f4a7c15ULL +
                    (correct << 6) + (correct >> 2));
}
