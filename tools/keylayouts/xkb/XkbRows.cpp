/*
 * Compiles one XKB layout with libxkbcommon and reads its three letter rows out as UTF-8 strings.
 * letterAt decides what a key yields at one shift level; xkbLetterRows turns level 0 into the keys
 * of a row and level 1 into options stored under the level 0 letter. layoutFromRows then wraps
 * that result as JSON. Nothing is kept between calls: the context and the keymap belong to
 * unique_ptrs local to xkbLetterRows.
 */
#include "tools/keylayouts/xkb/XkbRows.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace keylayouts {
namespace {

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// U8_APPEND sets the error flag instead of writing when c has no UTF-8 form, and the result is
// then an empty string.
std::string utf8(UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
  return error ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// The character of one level of a key, when it is a letter or a mark.
UChar32 letterAt(xkb_keymap* keymap, xkb_keycode_t key, xkb_level_index_t level) {
  const xkb_keysym_t* syms = nullptr;
  // A level with no keysym or with several gives a count other than 1 and is treated as no letter.
  // Layout index 0 is enough because the names compile a single layout.
  if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms) != 1) return 0;
  const auto c = static_cast<UChar32>(xkb_keysym_to_utf32(syms[0]));
  // Keysyms without a character, such as dead keys, convert to 0. The Alphabetic property also
  // covers Arabic vowel marks such as fatha, which a test for letters alone would drop.
  if (c <= 0 || !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return 0;
  // Presentation forms (the Arabic lam-alef ligatures) are for display,
  // not for typing.
  const auto decomposition = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
  // Canonical decompositions must pass, or precomposed letters such as ö (o and U+0308) would be
  // lost.
  if (decomposition != U_DT_NONE && decomposition != U_DT_CANONICAL) return 0;
  return c;
}

// Whether a shifted character belongs with its key: the Latin capitals on the
// shift level of the Hebrew layout do not, the Arabic vowel marks do.
bool sameScript(UChar32 key, UChar32 shifted) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(shifted, &status);
  if (U_FAILURE(status)) return false;
  // Common and Inherited characters belong to no single script. Fatha is Inherited and so passes
  // beside an Arabic letter, while a Latin A beside a Hebrew letter does not.
  return script == USCRIPT_COMMON || script == USCRIPT_INHERITED ||
         script == uscript_getScript(key, &status);
}

}  // namespace

XkbLetterRows xkbLetterRows(const std::string& root, std::string_view layout,
                            std::string_view variant) {
  // No environment variable or user file may change the result: only the
  // system's data is read.
  std::unique_ptr<xkb_context, ContextDeleter> context(
      xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                     XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (!context || !xkb_context_include_path_append(context.get(), root.c_str()))
    throw GeneratorError("no XKB context");
  // A string_view need not end in a null byte and names holds bare pointers, so these copies must
  // live until the keymap is compiled.
  const std::string layoutName(layout);
  const std::string variantName(variant);
  const xkb_rule_names names{"evdev", "pc105", layoutName.c_str(), variantName.c_str(), ""};
  std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) throw GeneratorError("the XKB layout \"" + layoutName + "\" does not compile");

  XkbLetterRows out;
  const std::pair<const char*, int> rows[] = {{"AD", 12}, {"AC", 11}, {"AB", 10}};
  for (const auto& [prefix, count] : rows) {
    std::vector<std::string>& row = out.rows.emplace_back();
    for (int i = 1; i <= count; ++i) {
      char name[16];
      // The number is padded to two digits: "AD" and 1 give "AD01".
      std::snprintf(name, sizeof name, "%s%02d", prefix, i);
      const xkb_keycode_t key = xkb_keymap_key_by_name(keymap.get(), name);
      if (key == XKB_KEYCODE_INVALID) continue;
      const UChar32 first = letterAt(keymap.get(), key, 0);
      if (first == 0) continue;
      const std::string letter = utf8(u_tolower(first));
      // The first key with a letter wins; a later duplicate is skipped together with its shift
      // level. Skipped keys leave no gap in the row.
      if (std::find(row.begin(), row.end(), letter) != row.end()) continue;
      row.push_back(letter);
      const UChar32 second = letterAt(keymap.get(), key, 1);
      if (second != 0 && second != first && u_tolower(second) != u_tolower(first) &&
          u_toupper(first) != second && sameScript(first, second))
        out.options[letter].push_back(utf8(second));
    }
  }
  // out.rows has its three entries even when no letter was found, so the rows themselves are
  // tested.
  if (std::all_of(out.rows.begin(), out.rows.end(), [](const auto& row) { return row.empty(); }))
    throw GeneratorError("the XKB layout \"" + layoutName + "\" has no letters in its letter rows");
  return out;
}

nlohmann::json layoutFromRows(const XkbLetterRows& rows) {
  nlohmann::json layout = {{"key_rows", rows.rows}};
  if (!rows.options.empty()) layout["options"] = rows.options;
  return layout;
}

}  // namespace keylayouts
