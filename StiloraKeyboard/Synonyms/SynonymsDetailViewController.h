#pragma once

// The synonyms panel: the sentences of the host text that hold adjectives
// or adverbs, one per page, their words with contextual synonyms underlined;
// a tapped word shows its synonyms as chips, and Apply puts the chosen chip
// into the host text in the word's place.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/Controller/FeaturePanelSeam.h"
#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "StiloraKeyboard/Synonyms/SentenceView.h"
#include "StiloraKeyboard/Synonyms/SentenceViewModel.h"
#include "StiloraKeyboard/Synonyms/SynonymProvider.h"
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewControllerDelegate.h"
#include "StiloraKeyboard/Synonyms/SynonymsView.h"
#include "platform/text/LexicalTagger.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// The keyboard's tagger over the lexicons of its bundle ("lexicon/").
std::shared_ptr<const platform::text::LexicalTagger> keyboardLexicalTagger();

class SynonymsDetailViewController : public platform::ui::ViewController,
                                     public DetailContainerEmbeddable,
                                     public SynonymsDetailPanel,
                                     public SynonymsCacheDelegate,
                                     public SynonymsViewDelegate,
                                     public SentenceViewModelSelectionDelegate,
                                     public platform::ui::ScrollViewDelegate {
 public:
  static constexpr const char* storyboardName = "SynonymsDetailViewController";

  SynonymsDetailViewController();
  std::string className() const override { return "SynonymsDetailViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::toolbarView; }
  double desiredContainerAlpha() const override { return 0.3; }

  std::weak_ptr<platform::ui::View> mainView;
  std::weak_ptr<platform::ui::View> headerView;
  std::weak_ptr<platform::ui::View> headerBottomBorder;
  std::weak_ptr<platform::ui::LayoutConstraint> headerBottomBorderHeightConstraint;
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::Button> dismissButton;
  std::weak_ptr<platform::ui::Button> applyButton;
  std::weak_ptr<platform::ui::View> messageView;
  std::weak_ptr<platform::ui::View> messageBottomBorder;
  std::weak_ptr<platform::ui::LayoutConstraint> messageBottomBorderHeightConstraint;
  std::weak_ptr<platform::ui::Label> messageLabel;
  std::weak_ptr<platform::ui::View> resultView;
  std::weak_ptr<platform::ui::View> sentencesView;
  std::weak_ptr<platform::ui::View> sentencesBottomBorder;
  std::weak_ptr<platform::ui::LayoutConstraint> sentencesBottomBorderHeightConstraint;
  std::weak_ptr<platform::ui::PageControl> pageControl;
  std::weak_ptr<platform::ui::ScrollView> scrollView;
  std::weak_ptr<SynonymsView> synonymsView;
  std::weak_ptr<platform::ui::Label> synonymsPlaceholderLabel;

  std::weak_ptr<SynonymsDetailViewControllerDelegate> delegate;
  std::vector<std::shared_ptr<SentenceViewModelable>> sentencesWithAdjectives;
  // Where the words of a sentence are classed; the keyboard's lexicons
  // unless a caller hands over another before the view loads.
  std::shared_ptr<const platform::text::LexicalTagger> tagger = keyboardLexicalTagger();
  // The keyboard language's code, read at each tagging and request.
  std::function<std::string()> languageCode;

  // The panel's own synonym database, opened when the panel is made. The
  // panel's chips show contextual synonyms only, so it is kept, not asked.
  const std::shared_ptr<const SynonymProvider>& synonymProvider() const { return synonymProvider_; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text) override { text_ = text; }
  void setDelegate(std::weak_ptr<SynonymsDetailViewControllerDelegate> value) override {
    delegate = std::move(value);
  }
  std::shared_ptr<SynonymsCacheDelegate> cacheListener() override;

  // The load sequence: the selection cleared, the sentences with adjectives
  // or adverbs found again, and the words of the first three pages asked
  // for. Nothing happens for an empty text or before the view has loaded.
  void reloadSentences() override;
  // The message for no text or no sentence, otherwise the pages rebuilt.
  void showResult();
  // The page at the page control's current page.
  std::shared_ptr<SentenceView> currentSentenceView() const;
  std::vector<std::shared_ptr<SentenceViewModelable>> findSentencesWithAdjectives(
      const std::vector<keyboardkit::SentenceWithRange>& sentences);
  void buildSentencePages();
  void updatePageControl();
  // `key` is the message's L10n key; its text marks bold runs with "**".
  void showMessage(const std::string& key);
  void clearSelection();
  void setButtonsEnabled(bool enabled);

  void applyAction();
  void dismissAction();
  void changePage(platform::ui::PageControl& sender);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillTransition(
      platform::ui::Size size,
      const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) override;

  // The contextual-synonyms cache's notices.
  void synonymsCacheDidChangeActivity(bool isWorking) override;
  void synonymsCacheDidLoadSynonyms(const std::string& text,
                                    const keyboardkit::StringIndexRange& range) override;
  void synonymsCacheDidFail(const platform::Error& error) override;

  void synonymsViewDidSelect(SynonymsView& view, const std::optional<Synonym>& synonym) override;
  void sentenceViewModel(SentenceViewModelable& model,
                         const std::vector<Synonym>& didSelectWordWithSynonyms) override;

  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<SynonymsDetailViewController> self();
  std::string currentLanguageCode() const;
  void fetchPage(std::size_t index);
  void pageDidSettle();

  std::shared_ptr<const SynonymProvider> synonymProvider_;
  std::string text_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> outletConstraints_;
};

// The panel with nothing in it yet, framed like the synonyms panel.
class WordingDetailViewController : public platform::ui::ViewController,
                                    public DetailContainerEmbeddable {
 public:
  std::string className() const override { return "WordingDetailViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::toolbarView; }
  double desiredContainerAlpha() const override { return 0.3; }
};

void registerSynonymsDetailStoryboard();

}  // namespace stilora
