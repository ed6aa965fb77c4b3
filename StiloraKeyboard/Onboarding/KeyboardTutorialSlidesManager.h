#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TraitCollection.h"

namespace stilora {

// What one tutorial slide shows.
struct TutorialSlideContent {
  bool isFinishSlide = false;
  std::optional<platform::ui::AttributedString> attributedString;
  ImageAsset slideImage;
  double slideImageWidth = 0;
  double slideImageHeight = 0;
};

// Builds the eight slides of the keyboard's tutorial: each localized text
// with its key words coloured, the illustration and its size. Every text
// shares the one paragraph style, so the tutorial view can set its spacing
// and alignment after building.
class KeyboardTutorialSlidesManager {
 public:
  KeyboardTutorialSlidesManager(std::shared_ptr<platform::ui::ParagraphStyle> paragraphStyle,
                                std::optional<platform::ui::TraitCollection> traitCollection)
      : paragraphStyle(std::move(paragraphStyle)), traitCollection(std::move(traitCollection)) {}
  virtual ~KeyboardTutorialSlidesManager() = default;

  const std::shared_ptr<platform::ui::ParagraphStyle> paragraphStyle;
  std::vector<TutorialSlideContent> tutorialSlides;
  std::optional<platform::ui::TraitCollection> traitCollection;

  virtual void buildSlides();
  virtual std::optional<platform::ui::AttributedString> welcomeText();
  virtual std::optional<platform::ui::AttributedString> mainButtonText();
  virtual std::optional<platform::ui::AttributedString> aiModelsText();
  virtual std::optional<platform::ui::AttributedString> applyButtonText();
  virtual std::optional<platform::ui::AttributedString> dismissButtonText();
  virtual std::optional<platform::ui::AttributedString> dictionaryButtonText();
  virtual std::optional<platform::ui::AttributedString> featuresText();
  virtual std::optional<platform::ui::AttributedString> finishText();

 protected:
  // `text` read as HTML: `primary` outside colour mark-up, each mark-up
  // colour name replaced by its catalogue colour. Absent when the text
  // cannot be read.
  std::optional<platform::ui::AttributedString> styled(
      const std::string& text, const std::string& primary,
      const std::vector<std::pair<std::string, std::string>>& colors) const;
};

}  // namespace stilora
