/*
 * Joins the parts of the translate bar: source language, input field, translate button and
 * translator. Edits in the field switch the button on or off; the button calls translate, which
 * sends the text off and later puts the result in the field's label and in translated_;
 * applyTranslation then hands that stored text to the delegate and empties the field. The typing
 * flag is mostly written by the field's states through the delegate interface, and set directly
 * here where those states leave it alone. The source language is read from the user defaults on
 * construction and written back when a language is selected.
 */
#include "StiloraKeyboard/Translate/TranslateViewController.h"

#include <algorithm>

#include "FoundationKit/Settings/DefaultsStore.h"
#include "FoundationKit/Settings/SharedSettings.h"
#include "FoundationKit/Settings/UserSettings.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Flags/FlagImage.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr const char* kClass = "TranslateViewController";

// Needs a current environment, which the default constructor checks before calling it.
std::shared_ptr<translationkit::TranslationService> secureService() {
  auto environment = sharedappkit::Environment::current();
  // This shared pointer points at the dialects but shares ownership of the environment, so the
  // environment lives as long as the client holds it.
  std::shared_ptr<translationkit::DialectDataSource> dialects(environment,
                                                              &environment->dialects());
  return std::make_shared<translationkit::TranslationApiClient>(
      translationkit::TranslationApiEndpoint::secure(), dialects, std::nullopt,
      foundationkit::TranslationApp::stilora, environment->deviceInfo());
}

// Empty when nothing is stored or the stored value gives no string; the constructor then uses the
// default language.
std::optional<std::string> storedSourceLanguageCode() {
  auto value =
      foundationkit::UserDefaults::standard()->object(TranslateViewController::kSourceLanguageKey);
  return value ? value->asString() : std::nullopt;
}

// Steps out of the way of the controls' slide: the picker moves right, the
// button left, each by 40 points.
constexpr double kSlide = 40;

}  // namespace

// Before start-up has made the environment (pictures of the toolbar drawn
// on their own) the bar has no languages and no translator: a tap on the
// button shows the error look.
TranslateViewController::TranslateViewController()
    : TranslateViewController(sharedappkit::Environment::hasCurrent() ? secureService() : nullptr) {
}

TranslateViewController::TranslateViewController(
    std::shared_ptr<translationkit::TranslationService> service) {
  // Leaves the language, dialect and translator empty. The methods below allow for that: showFlag
  // sets no image and translate ends in the error look.
  if (!sharedappkit::Environment::hasCurrent()) return;
  const std::string code = storedSourceLanguageCode().value_or(defaultSourceLanguageCode());
  // A code that is not in the list leaves the selection empty, though the dialect lookup below may
  // still find a source dialect for it.
  for (const auto& language : SupportedLanguageForTranslation::supportedLanguages())
    if (language.key == code) {
      selectedSupportedLanguage_ = language;
      break;
    }
  // Set directly and not through the setters, which would write the default language to the user
  // defaults as if it had been chosen, and would ask for a flag and a bounce before there is a
  // view.
  sourceDialect_ = sharedappkit::Environment::current()->dialects().dialectForString(code);
  if (service)
    translator_ = std::make_shared<translationkit::TextTranslator>(
        std::move(service), translationkit::TextTranslator::Services{}, nullptr, nullptr);
}

std::string TranslateViewController::defaultSourceLanguageCode() {
  std::vector<std::string> preferred;
  // The BCP-47 form: "de_DE" reads "de-DE".
  for (std::string language : platform::files::Bundle::preferredLanguages()) {
    std::replace(language.begin(), language.end(), '_', '-');
    preferred.push_back(language);
  }
  // The qualifier is needed: inside this member the plain name would find the member itself and
  // not the free function.
  return stilora::defaultSourceLanguageCode(KeyboardLanguageManager::shared().currentLanguageCode(),
                                            preferred);
}

// The scene in code: the round picker button, the field and the button side
// by side, the controls starting 40 points outside their place.
void TranslateViewController::loadView() {
  // In a bar 320 wide the picker container spans x -37 to 1 and the button container 319 to 357,
  // so both lie almost wholly outside. The slide of 40 brings them to 3 to 41 and 279 to 317, 3
  // points from either edge and clear of the field at 46 to 274. A change to a frame here has to
  // be matched in kSlide.
  auto root = std::make_shared<View>(Rect(0, 0, 320, 44));
  auto pickerContainer = std::make_shared<View>(Rect(-37, 3, 38, 38));
  auto picker = std::make_shared<platform::ui::Button>();
  picker->setFrame(Rect(4, 4, 30, 30));
  picker->layer()->setCornerRadius(15);
  picker->setClipsToBounds(true);
  picker->layer()->setBorderWidth(1);
  pickerContainer->addSubview(picker);
  auto fieldContainer = std::make_shared<View>(Rect(46, 3, 228, 38));
  fieldContainer->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth;
  auto buttonContainer = std::make_shared<View>(Rect(319, 3, 38, 38));
  // Keeps the distance to the right edge when the bar is wider than 320, while the field container
  // takes up the extra width.
  buttonContainer->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin;
  for (const auto& v : {pickerContainer, fieldContainer, buttonContainer}) root->addSubview(v);
  // On the left the button itself is faded, on the right the container. The show and hide steps
  // change the same two views, so keep the three places in step.
  picker->setAlpha(0);
  buttonContainer->setAlpha(0);
  // The bar owns its view and through it the picker, so the action must hold the bar weakly to
  // avoid a cycle.
  std::weak_ptr<TranslateViewController> weak =
      std::static_pointer_cast<TranslateViewController>(sharedController());
  picker->addTarget(
      std::weak_ptr<void>(weak), "didTapLanguagePicker:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->didTapLanguagePicker();
      },
      platform::ui::ControlEvents::touchUpInside);
  // These outlets are weak; root holds the containers, and the picker container holds the picker.
  languagePickerButton = picker;
  languagePickerButtonContainer = pickerContainer;
  translateTextFieldContainer = fieldContainer;
  translateButtonContainer = buttonContainer;
  setView(root);
}

void TranslateViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // 22 is half the bar's height of 44, which makes the ends round.
  view()->layer()->setCornerRadius(cornerRadius);
  view()->setClipsToBounds(true);
  // The constructor sets the source dialect without drawing it, so the first flag is drawn here.
  showFlag();
  auto container =
      requiredOutlet(languagePickerButtonContainer, kClass, "languagePickerButtonContainer");
  // Half of 38 is 19, which turns the square container into a circle.
  container->layer()->setCornerRadius(container->frame().height() / 2);
  container->setClipsToBounds(true);
}

void TranslateViewController::traitCollectionDidChange(
    const std::optional<platform::ui::TraitCollection>& previous) {
  ViewController::traitCollectionDidChange(previous);
  // Stops here because asking for the view below would load it just for a colour.
  if (!isViewLoaded()) return;
  // Other trait changes do not affect the border. Without previous traits there is nothing to
  // compare, so the colour is set.
  if (previous && previous->userInterfaceStyle == view()->traitCollection().userInterfaceStyle)
    return;
  if (auto picker = languagePickerButton.lock())
    picker->layer()->setBorderColor(ColorAsset::named("ToolbarButtonBackgroundCircle").color());
}

// Takes over each embedded child by its type: stores it and makes the bar its delegate. The bar
// holds the text field controller strongly and that one refers back weakly, so the two form no
// cycle. Until this has run the child pointers are null, which is why the methods below check
// them.
void TranslateViewController::prepare(const platform::ui::StoryboardSegue& segue,
                                      platform::ui::Responder*) {
  auto self = std::static_pointer_cast<TranslateViewController>(sharedController());
  if (auto field = std::dynamic_pointer_cast<TranslateTextFieldViewController>(segue.destination)) {
    translateTextFieldViewController = field;
    field->delegate = self;
  } else if (auto button =
                 std::dynamic_pointer_cast<TranslateButtonViewController>(segue.destination)) {
    translateButtonViewController = button;
    button->delegate = self;
  }
}

// Without a source dialect the image stays null and is still set, so an old flag does not remain
// on the button.
void TranslateViewController::showFlag() {
  auto picker = languagePickerButton.lock();
  if (!picker) return;
  platform::ui::ImagePtr image;
  if (sourceDialect_)
    image = sharedappkit::flagImage(*sourceDialect_, sharedappkit::FlagSize::size30, false,
                                    picker->traitCollection());
  picker->setBackgroundImage(image, platform::ui::ControlState::normal);
}

void TranslateViewController::bounceLanguagePicker() {
  if (auto picker = languagePickerButton.lock()) animateTranslateBounce(picker);
}

// The bounce answers the tap even when no delegate is there to open a picker.
void TranslateViewController::didTapLanguagePicker() {
  bounceLanguagePicker();
  if (auto d = delegate.lock()) d->translateViewControllerDidTapLanguagePicker(*this);
}

void TranslateViewController::setSelectedSupportedLanguage(
    std::optional<SupportedLanguageForTranslation> language) {
  selectedSupportedLanguage_ = std::move(language);
  // Runs before the defaults are written, because the code below stores the language of
  // sourceDialect_ as this call leaves it. The flag changes with it.
  setSourceDialect(selectedSupportedLanguage_
                       ? std::optional<translationkit::Dialect>(selectedSupportedLanguage_->dialect)
                       : std::nullopt);
  auto defaults = foundationkit::UserDefaults::standard();
  // Stores the language key of the dialect, the code that the constructor looks up next time.
  // Without a dialect the entry is removed, so the next bar starts from the default language
  // again.
  if (sourceDialect_)
    defaults->set(kSourceLanguageKey,
                  foundationkit::DefaultsValue(std::string(translationkit::rawValue(
                      translationkit::languageKey(sourceDialect_->key())))));
  else
    defaults->removeObject(kSourceLanguageKey);
}

void TranslateViewController::setSourceDialect(std::optional<translationkit::Dialect> dialect) {
  // Compared before the move below replaces the old value. Two empty values count as the same, as
  // do two equal dialects; the presence check comes first, so an empty one is not dereferenced.
  // Picking the current language again thus causes no redraw and no bounce.
  const bool same = dialect.has_value() == sourceDialect_.has_value() &&
                    (!dialect || *dialect == *sourceDialect_);
  sourceDialect_ = std::move(dialect);
  if (same) return;
  showFlag();
  bounceLanguagePicker();
}

// The transforms are set outright and not added to the current ones, so calling this twice still
// gives a slide of 40.
void TranslateViewController::showTranslationControls() {
  if (auto container = languagePickerButtonContainer.lock())
    container->setTransform(AffineTransform::makeTranslation(kSlide, 0));
  if (auto container = translateButtonContainer.lock()) {
    container->setTransform(AffineTransform::makeTranslation(-kSlide, 0));
    container->setAlpha(1);
  }
  if (auto picker = languagePickerButton.lock()) picker->setAlpha(1);
}

// The exact reverse of the step above: identity puts the containers back at their frames outside
// the bar.
void TranslateViewController::hideTranslationControls() {
  if (auto container = languagePickerButtonContainer.lock())
    container->setTransform(AffineTransform::identity());
  if (auto container = translateButtonContainer.lock()) {
    container->setTransform(AffineTransform::identity());
    container->setAlpha(0);
  }
  if (auto picker = languagePickerButton.lock()) picker->setAlpha(0);
}

void TranslateViewController::endTranslationInput() {
  if (translateButtonViewController)
    translateButtonViewController->changeState(TranslateButtonState::disabled);
  // Clears both the label and the typed text, and writes the typing flag as false through the
  // delegate call.
  if (translateTextFieldViewController)
    translateTextFieldViewController->setState(TranslateTextFieldState::disabled, std::nullopt,
                                               true);
  // Also covers a bar whose text field controller was never embedded, where no state change writes
  // the flag.
  translationInputEnabled_ = false;
}

// Runs on each reported edit, so deleting the last character turns the button off again and the
// first one typed turns it on.
void TranslateViewController::translateTextFieldDidChange(const std::string& text) {
  if (!translateButtonViewController) return;
  translateButtonViewController->changeState(text.empty() ? TranslateButtonState::disabled
                                                          : TranslateButtonState::enabled);
}

void TranslateViewController::showTranslationError() {
  if (translateTextFieldViewController)
    translateTextFieldViewController->setState(TranslateTextFieldState::translationError);
  if (translateButtonViewController)
    translateButtonViewController->changeState(TranslateButtonState::enabled);
  // Needed because the error state does not write the flag, and the translating state before it
  // had turned typing off. The typed text is kept, so a retry can start from it.
  translationInputEnabled_ = true;
}

void TranslateViewController::translate() {
  auto field = translateTextFieldViewController;
  if (!field) return;
  // Also turns typing off, so the text stays as sent while the answer is awaited.
  field->setState(TranslateTextFieldState::translating);
  // This form of setState leaves the label alone, so an earlier translation has to be removed
  // here.
  if (auto label = field->translatedLabel.lock()) label->setText(std::string());
  std::weak_ptr<TranslateViewController> weak =
      std::static_pointer_cast<TranslateViewController>(sharedController());
  // The button turns to loading once this returns; the error look comes
  // after that.
  const auto stop = [weak] {
    // Holds the bar weakly: if it is gone when the main loop gets here, nothing happens.
    platform::dispatch::RunLoop::main().async([weak] {
      if (auto self = weak.lock()) self->showTranslationError();
    });
  };
  auto textField = field->translateTextField.lock();
  if (!textField) return stop();
  const std::string text = textField->text();
  // Covers a bar made without an environment, which has neither dialect nor translator, and one
  // whose language was cleared.
  if (!sourceDialect_ || !translator_ || !sharedappkit::Environment::hasCurrent()) return stop();
  auto environment = sharedappkit::Environment::current();
  // The target is the keyboard's own language, read anew for each translation so that a change of
  // keyboard language takes effect. The code is lowercased for the lookup: "en-US" is looked up as
  // "en-us".
  const auto target = environment->dialects().dialectForString(platform::text::lowercased(
      environment->settings().shared().keyboardLanguage(foundationkit::TranslationApp::stilora)));
  if (!target) return stop();
  translator_->translate(
      text, *sourceDialect_, *target, {}, translationkit::TextTranslationInputType::application,
      [weak](
          platform::Result<std::shared_ptr<const translationkit::TextTranslationResult>> result) {
        // The answer may come after the bar has gone; it is then dropped.
        auto self = weak.lock();
        if (!self) return;
        if (result.isFailure()) return self->showTranslationError();
        const std::string translation = result.successValue()->target().text();
        // The next tap on the button should now apply the text instead of translating again.
        if (self->translateButtonViewController)
          self->translateButtonViewController->changeState(TranslateButtonState::applyTranslation);
        if (self->translateTextFieldViewController)
          self->translateTextFieldViewController->setState(TranslateTextFieldState::translated,
                                                           translation, false);
        // Kept apart from the label because applyTranslation hands out this copy, not what is on
        // screen.
        self->translated_ = translation;
      });
}

// Hands over the last stored translation, if there is one, and clears the field either way. The
// disabled state also turns typing off, so the keys no longer go to the field.
void TranslateViewController::applyTranslation() {
  if (translated_)
    if (auto d = delegate.lock()) d->translateViewControllerApply(*this, *translated_);
  if (translateTextFieldViewController)
    translateTextFieldViewController->setState(TranslateTextFieldState::disabled, std::nullopt,
                                               true);
}

void TranslateViewController::translateLanguagePickerDidSelect(
    TranslateLanguagePickerViewController&, const SupportedLanguageForTranslation& language) {
  // Goes through the setter, so a choice in the picker is saved and its flag shown at once, before
  // Done is tapped.
  setSelectedSupportedLanguage(language);
}

void TranslateViewController::translateLanguagePickerDidTapDone(
    TranslateLanguagePickerViewController&) {
  // Done without a selected language tells the delegate nothing.
  if (!selectedSupportedLanguage_) return;
  if (auto d = delegate.lock())
    d->translateViewControllerDidChooseLanguage(*this, *selectedSupportedLanguage_);
}

void registerTranslateStoryboard() {
  // The bar's embed segues look up the text field and button scenes by name, so these must be
  // registered before a bar loads its children. The picker's scene is registered along with them
  // but is not embedded here.
  registerTranslateTextFieldStoryboard();
  registerTranslateButtonStoryboard();
  registerTranslateLanguagePickerStoryboard();
  platform::ui::Storyboard::registerStoryboard(
      TranslateViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        auto bar = std::make_shared<TranslateViewController>();
        // The segues are stored in the bar, so their closures hold it weakly; a strong pointer
        // would keep the bar alive through itself.
        std::weak_ptr<TranslateViewController> weak = bar;
        // Returns a function and not a controller, so a child is made when the segue calls for it.
        // Capturing the bare name pointer is fine because the names are static constants.
        auto scene = [](const char* name) {
          return [name] {
            return platform::ui::Storyboard::named(name).instantiateInitialViewController();
          };
        };
        bar->addEmbedSegue({"embedTextField",
                            scene(TranslateTextFieldViewController::storyboardName),
                            [weak]() -> std::shared_ptr<View> {
                              // The container is looked up when the segue asks for it, since
                              // loadView has not filled the outlet yet when the segue is added. If
                              // the bar or the container is gone the result is null.
                              auto b = weak.lock();
                              return b ? b->translateTextFieldContainer.lock() : nullptr;
                            }});
        bar->addEmbedSegue({"embedTranslateButton",
                            scene(TranslateButtonViewController::storyboardName),
                            [weak]() -> std::shared_ptr<View> {
                              auto b = weak.lock();
                              return b ? b->translateButtonContainer.lock() : nullptr;
                            }});
        return bar;
      });
}

}  // namespace stilora
