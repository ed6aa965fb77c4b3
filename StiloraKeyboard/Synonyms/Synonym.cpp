/*
 * Feeds the fields of a synonym or word into a hash, matching what their == compares, so that both
 * can serve as keys in unordered containers.
 */
#include "StiloraKeyboard/Synonyms/Synonym.h"

#include "StiloraKeyboard/TextEngine/detail/Hasher.h"

std::size_t std::hash<stilora::Synonym>::operator()(const stilora::Synonym& s) const noexcept {
  return stilora::detail::Hasher{}
      .combine(s.word)
      .combine(s.synonym)
      .combine(s.pos)
      .combine(s.score)
      .finish();
}

std::size_t std::hash<stilora::Word>::operator()(const stilora::Word& word) const noexcept {
  stilora::detail::Hasher hasher;
  hasher.combine(word.text)
      .combine(word.tag)
      .combine(word.range.location)
      .combine(word.range.length);
  // Goes through the list in order, as == does too.
  for (const stilora::Synonym& synonym : word.synonyms) hasher.combine(synonym);
  return hasher.combine(word.synonyms.size()).finish();
}
