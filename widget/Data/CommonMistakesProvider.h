#pragma once

// Pairs of a correct form and a typical wrong form ("rhythm" against
// "rythm") from the read-only database "common-mistakes" among the widget's
// resources. Never reports an error: a failed open or query shows as an
// empty list.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"
#include "widget/Data/detail/Sqlite.h"

namespace widget {

// The raw values are the names of the database's tables.
enum class CommonMistakeType { words, phrases };

std::string_view toString(CommonMistakeType type);
// Exact, case-sensitive: "Words" is no type.
std::optional<CommonMistakeType> commonMistakeTypeFromString(std::string_view raw);

struct CommonMistake {
  std::string correct;
  std::string wrong;

  bool operator==(const CommonMistake&) const = default;
};

class CommonMistakesProvider {
 public:
  // Declared able to fail, so that a configuration maps a failure to "no
  // provider"; it never fails.
  static platform::Result<std::shared_ptr<CommonMistakesProvider>> create();

  CommonMistakesProvider();
  CommonMistakesProvider(const CommonMistakesProvider&) = delete;
  CommonMistakesProvider& operator=(const CommonMistakesProvider&) = delete;

  // The open connection; null after a failed open.
  sqlite3* pointer() const { return pointer_.get(); }

  // Opens the resource read-only. A missing resource is a packaging fault
  // and stops the process, naming it; a file that is no database prints
  // "error opening database" (quoted) on standard output once and leaves
  // the provider answering nothing.
  void openDatabase();

  // At most `limit` random pairs of the type's table (a negative limit: every
  // row, in random order). A NULL in either text ends the list there.
  std::vector<CommonMistake> fetchCommonMistakesFromDB(CommonMistakeType with, int64_t limit);

 private:
  detail::Connection pointer_;
};

}  // namespace widget

template <>
struct std::hash<widget::CommonMistake> {
  std::size_t operator()(const widget::CommonMistake& mistake) const noexcept;
};
