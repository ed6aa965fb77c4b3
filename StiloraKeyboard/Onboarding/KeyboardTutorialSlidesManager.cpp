/*
 * Turns the tutorial's localized texts into coloured attributed strings and lists them with their
 * images as slides. buildSlides calls one method per text, and each of those passes its text, base
 * colour and colour table to styled, which does the conversion. All the texts keep a pointer to
 * the manager's single paragraph style, so later changes to that style reach slides already built.
 */
#include "StiloraKeyboard/Onboarding/KeyboardTutorialSlidesManager.h"

#include "SharedAppKit/Extensions/StringExtensions.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"

namespace stilora {

using platform::ui::AttributedString;

// Looks up the catalogue colour for each mark-up name, then lets the HTML reader apply them
// together with the base colour, the font and the traits. The names in `colors` are just labels in
// the mark-up: "red" shows whatever colour the paired asset holds.
std::optional<AttributedString> KeyboardTutorialSlidesManager::styled(
    const std::string& text, const std::string& primary,
    const std::vector<std::pair<std::string, std::string>>& colors) const {
  std::vector<std::pair<std::string, platform::ui::Color>> palette;
  for (const auto& [markup, asset] : colors)
    palette.emplace_back(markup, ColorAsset::named(asset).color());
  platform::ui::TextAttributes font;
  font.font = roundedSystemFont(15, platform::ui::FontWeight::semibold);
  // The pointer is passed on, not a copy of the style; a copy would cut the slides off from later
  // changes.
  font.paragraphStyle = paragraphStyle;
  AttributedString out = sharedappkit::attributedStringFromHTML(
      text, ColorAsset::named(primary).color(), palette, font, traitCollection);
  // An empty result counts as a failure only if there was something to read. An empty text yields
  // an empty string, not an absent one.
  if (out.length() == 0 && !text.empty()) return std::nullopt;
  return out;
}

// Assigns the whole list, so a second call replaces the slides instead of appending to them. The
// values follow the field order of TutorialSlideContent: finish flag, text, image, width, height.
// The text methods are virtual, so a subclass can change one text and keep this order and these
// sizes.
void KeyboardTutorialSlidesManager::buildSlides() {
  tutorialSlides = {
      {false, welcomeText(), ImageAsset{"KeyboardTutorialStep1"}, 128, 128},
      {false, mainButtonText(), ImageAsset{"KeyboardTutorialStep2"}, 128, 128},
      {false, aiModelsText(), ImageAsset{"StiloraTutorialStep3"}, 265, 98},
      {false, applyButtonText(), ImageAsset{"StiloraTutorialStep4"}, 156, 156},
      {false, dismissButtonText(), ImageAsset{"StiloraTutorialStep5"}, 156, 156},
      {false, dictionaryButtonText(), ImageAsset{"StiloraTutorialStep6"}, 156, 156},
      {false, featuresText(), ImageAsset{"StiloraTutorialStep7"}, 250, 136},
      {true, finishText(), ImageAsset{"KeyboardTutorialStep1"}, 156, 156},
  };
}

// The literal holds no mark-up, so the purple part must be tagged in the string that L10n::text
// returns. The same goes for the other texts with a colour table.
std::optional<AttributedString> KeyboardTutorialSlidesManager::welcomeText() {
  return styled(L10n::text("Welcome to Scribora! We’d like to quickly show you how to use the "
                           "Scribora keyboard!"),
                "stiloraDarkGray", {{"purple", "StiloraPurple"}});
}

std::optional<AttributedString> KeyboardTutorialSlidesManager::mainButtonText() {
  // The double spaces are part of the string handed to L10n::text, so tidying them here would
  // change what is looked up.
  return styled(
      L10n::text("The Scribora button in the toolbar helps  you correct Mistakes, check "
                 "Alerts and  perform Text Improvements."),
      "stiloraDarkGray",
      {{"red", "CorrectionRed"}, {"orange", "StiloraOrange"}, {"blue", "StiloraLightBlue"}});
}

std::optional<AttributedString> KeyboardTutorialSlidesManager::aiModelsText() {
  // With an empty colour table the whole text takes the base colour.
  return styled(L10n::text("Scribora's AI models make correction suggestions. You are always in "
                           "control and decide what corrections to apply."),
                "stiloraDarkGray", {});
}

std::optional<AttributedString> KeyboardTutorialSlidesManager::applyButtonText() {
  return styled(
      L10n::text("The Apply button instantly updates your  text with the proposed correction."),
      "stiloraDarkGray", {{"green", "StiloraGreen"}});
}

std::optional<AttributedString> KeyboardTutorialSlidesManager::dismissButtonText() {
  return styled(
      L10n::text("You can ignore a correction by simply\u00A0tapping the Dismiss button."),
      "stiloraDarkGray", {{"medium-gray", "stiloraMediumGray"}});
}

std::optional<AttributedString> KeyboardTutorialSlidesManager::dictionaryButtonText() {
  return styled(L10n::text("The Dictionary button adds words to your\u00A0personal dictionary. "
                           "Scribora learns to\u00A0ignore these words."),
                "stiloraDarkGray", {{"purple", "StiloraPurple"}});
}

std::optional<AttributedString> KeyboardTutorialSlidesManager::featuresText() {
  return styled(
      L10n::text("Improve your writing with Contextual Synonyms and get a glimpse of how "
                 "your text sounds with Mood Detection."),
      "stiloraDarkGray",
      {{"blue", "StiloraLightBlue"}, {"green", "StiloraGreen"}, {"orange", "StiloraOrange"}});
}

// Swaps the usual roles: the base is the feature label colour, and the part tagged purple gets the
// dark gray that the other slides use as their base.
std::optional<AttributedString> KeyboardTutorialSlidesManager::finishText() {
  return styled(L10n::text("That’s it! You’re ready to get started\u00A0with Scribora!"),
                "FeatureLabelColor", {{"purple", "stiloraDarkGray"}});
}

}  // namespace stilora
