/*
 * Supplies the fixed table that the rest of the localization code works from. The lookup index is
 * built by walking this table once, and the position found there also selects the cache slot, so a
 * row's place matters only within one run and rows may be reordered. The key goes both to the
 * index and to the bundle's translations, while the English text is the fallback shown when no
 * translation is found. Rewording an English text therefore stays local to this table, but
 * changing a key cuts the entry off from its callers and from existing translations.
 */
#include "StiloraKeyboard/Localization/L10n.h"

namespace stilora {

// Key and English text of every string of the keyboard's own screens. Keys
// are matched exactly: their spelling (curly apostrophes, no-break spaces,
// double blanks) is what the translated tables are keyed by.
const std::array<L10nEntry, kL10nEntryCount>& L10n::entries() {
  // The length is fixed by kL10nEntryCount, so adding or removing a row means changing that
  // constant too. One row too many does not compile, but one too few does: the slot left over
  // becomes an entry with an empty key and an empty text. Both views point at string literals,
  // which last as long as the process, so no text is copied. A key cannot be assumed to equal its
  // text or to be free of mark-up: "Scribora Keyboard Settings" reads "Keyboard Settings…", and
  // the key about data privacy carries its asterisks itself.
  static const std::array<L10nEntry, kL10nEntryCount> table = {{
      {"What is Full Access?", "What is Full Access?"},
      {"Full Access enables:", "Full Access enables:"},
      {"Grammar corrections", "Grammar corrections"},
      {"Spelling corrections", "Spelling corrections"},
      {"Punctuation checks", "Punctuation checks"},
      {"**Data Privacy**\nYour personal data and credentials are never stored.",
       "**Data Privacy**\nYour personal data and credentials are never stored."},
      {"Allow Full Access", "Allow Full Access"},
      {"Scribora needs full access to check your writing. Learn more.",
       "Scribora needs full access to check your writing. **Learn more.**"},
      {"Back", "Back"},
      {"Next", "Next"},
      {"Skip", "Skip"},
      {"Finish Tutorial", "Finish Tutorial"},
      {"Welcome to Scribora! We’d like to quickly show you how to use the Scribora keyboard!",
       "<font color='purple'>Welcome to Scribora!</font><br>We'd like to quickly show you how to "
       "use the Scribora keyboard!"},
      {"The Scribora button in the toolbar helps  you correct Mistakes, check Alerts and  perform "
       "Text Improvements.",
       "The Scribora button in the toolbar helps you correct <font color='red'>Mistakes</font>, "
       "check <font color='orange'>Alerts</font> and  perform <font color='blue'>Text "
       "Improvements</font>."},
      {"Scribora's AI models make correction suggestions. You are always in control and decide "
       "what corrections to apply.",
       "Scribora's AI models make correction suggestions. You are always in control and decide "
       "what corrections to apply."},
      {"The Apply button instantly updates your  text with the proposed correction.",
       "The <font color='green'>Apply</font> button instantly updates your text with the proposed "
       "correction."},
      {"You can ignore a correction by simply\u00A0tapping the Dismiss button.",
       "You can ignore a correction by simply<br>tapping the <font "
       "color='medium-gray'>Dismiss</font> button."},
      {"The Dictionary button adds words to your\u00A0personal dictionary. Scribora learns "
       "to\u00A0ignore these words.",
       "The <font color='purple'>Dictionary</font> button adds words to your personal dictionary. "
       "Scribora learns to ignore these words."},
      {"Improve your writing with Contextual Synonyms and get a glimpse of how your text sounds "
       "with Mood Detection.",
       "<font color='blue'>Improve your writing</font> with <font "
       "color='green'>Contextual<br>Synonyms</font> and get a glimpse of how your text\u00A0sounds "
       "with <font color='orange'>Mood Detection</font>."},
      {"That’s it! You’re ready to get started\u00A0with Scribora!",
       "<font color='purple'>That's it!</font><br>You're ready to get started<br>with Scribora!"},
      {"Introducing: Spanish", "Introducing: Spanish"},
      {"Scribora now supports Spanish and additional keyboard layouts.",
       "Scribora now supports Spanish and additional keyboard layouts."},
      {"Learn More", "Learn More"},
      {"Close", "Close"},
      {"Copy to Translate", "Copy to Translate"},
      {"Copy any text to translate it automatically",
       "Copy any text to translate it automatically"},
      {"Got it", "Got it"},
      {"Emojis", "Emojis"},
      {"Tap the emoji key to access all Emojis", "Tap the emoji key to access all Emojis"},
      {"Tap & hold to change languages.", "Tap & hold to change languages."},
      {"Scribora Keyboard Settings", "Keyboard Settings…"},
      {"Error", "Error"},
      {"OK", "OK"},
      {"Synonyms", "Synonyms"},
      {"Translate", "Translate"},
      {"Mood", "Mood"},
      {"to show synonyms, select a word in your text.",
       "to show synonyms, select a word in your text."},
      {"No internet connection", "No internet connection"},
      {"No synonyms found\nUnfortunately the results where inconclusive, please try again next "
       "time.",
       "**No synonyms found 👀**\nUnfortunately the results were inconclusive, please try again "
       "next time."},
      {"No text found\nLet your creativity flow so Scribora can give your text that little "
       "something extra!",
       "**No text found 🤔**\nLet your creativity flow so Scribora can give your text that "
       "little something extra!"},
      {"Text", "Text"},
      {"The Mood of your text reflects the feeling the reader gets from your writing:",
       "The Mood of your text reflects the feeling the reader gets from your writing:"},
      {"No mood found\nUnfortunately the results where inconclusive, please try again next time",
       "**No mood found 👀**\nUnfortunately the results were inconclusive, please try again next "
       "time."},
      {"No text found\nLet your creativity flow so Scribora can check how your text sounds!",
       "**No text found 👀**\nLet your creativity flow so Scribora can check how your text sounds!"},
      {"Select a language", "Select a language"},
      {"Done", "Done"},
      {"Type something in your language.", "Type something in your language."},
      {"neutral", "neutral"},
      {"Affectionate", "Affectionate"},
      {"Angry", "Angry"},
      {"Disgusted", "Disgusted"},
      {"Fearful", "Fearful"},
      {"Hopeful", "Hopeful"},
      {"Joyful", "Joyful"},
      {"Optimistic", "Optimistic"},
      {"Pessimistic", "Pessimistic"},
      {"Sad", "Sad"},
      {"Surprised", "Surprised"},
      {"Trustworthy", "Trustworthy"},
      {"overview", "overview"},
      {"unknown", "unknown"},
      {"Adjective", "Adjective"},
      {"Adjective Form", "Adjective Form"},
      {"Adverb", "Adverb"},
      {"Conjunction", "Conjunction"},
      {"Contraction", "Contraction"},
      {"Determiner", "Determiner"},
      {"General Error", "General Error"},
      {"Morphology", "Morphology"},
      {"Noun", "Noun"},
      {"Noun Inflection", "Noun Inflection"},
      {"Noun Possessive", "Noun Possessive"},
      {"Noun-Number", "Noun-Number"},
      {"Orthography", "Orthography"},
      {"Particle", "Particle"},
      {"Preposition", "Preposition"},
      {"Pronoun", "Pronoun"},
      {"Punctuation", "Punctuation"},
      {"Space", "Space"},
      {"Spelling", "Spelling"},
      {"Subject-Verb Agreement", "Subject-Verb Agreement"},
      {"Verb", "Verb"},
      {"Verb Form", "Verb Form"},
      {"Verb Inflection", "Verb Inflection"},
      {"Verb Tense", "Verb Tense"},
      {"Word Order", "Word Order"},
  }};
  // The table is built at the first call, and C++ guarantees that this happens once even when
  // several threads arrive together. L10n::entry hands out pointers into it and the index keeps
  // views of the same literals, so both rely on the table staying in place until the process ends.
  // As a local static it is also ready for a static object elsewhere that asks for a text during
  // start-up.
  return table;
}

}  // namespace stilora
