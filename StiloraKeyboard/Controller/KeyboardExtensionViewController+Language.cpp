// A change of the keyboard language: the word lists, the models, the
// synonyms and the key layouts of the new language.
#include "KeyboardKit/Emoji/EmojiModel.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "StiloraKeyboard/TextEngine/WordList.h"

namespace stilora {

void KeyboardExtensionViewController::didChangeKeyboardLanguage() {
  keyboardLanguageDidChange_ = true;
  WordList lists = getWordLists(currentLanguageCode());
  textReplacementManager_->setProfanityList(std::move(lists.profanityList));
  textReplacementManager_->setAbbrivationsList(std::move(lists.abbreviationsList));
  textReplacementManager_->setKnownWords(std::move(lists.knownWords));
  keyboardkit::EmojiModel::loadEmojies(currentLanguageCode());
  makeSynonymProvider();
  // The models of the new language load on the queue; predictions keep
  // running meanwhile with what is loaded.
  setUpPredictions();
  updateKeyLayouts(true);
  updateReturnKeyAndLayoutTraits();
  // The switcher that asked for the change goes away.
  hideDetailContainer();
}

}  // namespace stilora
