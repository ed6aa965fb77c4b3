#pragma once

// Letter rows of a phone key layout read from an XKB keyboard layout of the
// system's keyboard data: the keys of the three letter rows (AD, AC and AB)
// of the compiled keymap, level 1 as the key and level 2 as a long-press
// option where it is not simply the capital of level 1.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/keylayouts/options/ExemplarOptions.h"

namespace keylayouts {

struct XkbLetterRows {
  std::vector<std::vector<std::string>> rows;
  std::map<std::string, std::vector<std::string>> options;
};

// `root` is the folder of the keyboard data (Debian's xkb-data:
// /usr/share/X11/xkb). Only letters and marks become keys: punctuation on a letter-row key (the
// full stop on the Russian "/" key, say), dead keys and keys without a
// character are left out. Throws `GeneratorError` when the keymap of
// `layout` (with `variant`, empty for the default) does not compile or
// has no letter in these rows.
XkbLetterRows xkbLetterRows(const std::string& root, std::string_view layout,
                            std::string_view variant = {});

// The layout file for those rows: "key_rows" and, when there are any,
// "options".
nlohmann::json layoutFromRows(const XkbLetterRows& rows);

}  // namespace keylayouts
