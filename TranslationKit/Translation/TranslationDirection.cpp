/*
 * Renders a direction as text and hashes it for use as a key in unordered containers.
 */
#include "TranslationKit/Translation/TranslationDirection.h"

#include "TranslationKit/Dialects/detail/Hasher.h"

namespace translationkit {

std::string TranslationDirection::description() const { return source + "\u2192" + target; }

}  // namespace translationkit

std::size_t std::hash<translationkit::TranslationDirection>::operator()(
    const translationkit::TranslationDirection& direction) const noexcept {
  // Covers the same fields as the defaulted equality, so equal directions hash alike.
  return translationkit::detail::Hasher()
      .combine(direction.source)
      .combine(direction.target)
      .finish();
}
