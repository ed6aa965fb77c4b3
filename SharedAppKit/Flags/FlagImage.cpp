/*
 * Turns a dialect and a size into a picture: a key without a flag icon ends in null, otherwise the
 * key and the size suffix form a name that is looked up in the main bundle's flag folder.
 */
#include "SharedAppKit/Flags/FlagImage.h"

#include "platform/files/Bundle.h"

namespace sharedappkit {

using translationkit::DialectKey;

std::string_view rawValue(FlagSize size) {
  switch (size) {
    case FlagSize::size27:
      return "_27";
    case FlagSize::size30:
      return "_30";
    case FlagSize::size60:
      return "_60";
    case FlagSize::size100:
      return "_100";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "_30";
}

// Searches the suffixes of the function above, so a new size must join this list too.
std::optional<FlagSize> flagSizeFromRawValue(std::string_view raw) {
  for (FlagSize size : {FlagSize::size27, FlagSize::size30, FlagSize::size60, FlagSize::size100})
    if (rawValue(size) == raw) return size;
  return std::nullopt;
}

std::string flagImageName(DialectKey key, FlagSize size, bool useMixedFlag) {
  // The key is a copy, so the caller's dialect keeps its own.
  if (!useMixedFlag && key == DialectKey::es_us) key = DialectKey::es_es;
  if (!useMixedFlag && key == DialectKey::fr_ca) key = DialectKey::fr_fr;
  return std::string(translationkit::rawValue(key)) + std::string(rawValue(size));
}

std::shared_ptr<platform::ui::Image> flagImage(
    const translationkit::Dialect& dialect, FlagSize forSize, bool useMixedFlag,
    const std::optional<platform::ui::TraitCollection>& traits) {
  if (!translationkit::flagIcon(dialect.key())) return nullptr;
  return platform::ui::Image::named(flagImageName(dialect.key(), forSize, useMixedFlag),
                                    platform::files::Bundle::main(), std::string(kFlagImagesFolder),
                                    traits);
}

}  // namespace sharedappkit
