#pragma once
// The emoji suggestions beside the word predictions, made on the
// predictions queue from what the pipeline's snapshot holds.
#include <vector>

#include "KeyboardKit/Emoji/EmojiSource.h"
#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"

namespace stilora {

// Up to three emoji for the last word of the sentence before the cursor
// (words of fewer than three characters have none): inserted at the cursor
// after white space, in place of the word when the word itself has emoji,
// else after it with a space. Nothing in a field that turns autocorrection
// or spell checking off, without the letter keys, or when that word holds
// an emoji already.
std::vector<TextReplacement> emojiPredictions(const PipelineSnapshot& snapshot,
                                              const keyboardkit::EmojiSource& source);

}  // namespace stilora
