/*
 * Builds the window that the sample program draws and the sample test probes. makeSampleWindow
 * installs a controller whose viewDidLoad creates the whole tree: gradient, button, styled text,
 * tinted image, stack, ring, mask, separator, table, emoji, chip and card. Top-level frames come
 * from SampleLayout, while the stack's buttons and the card's labels get theirs from layout, so
 * the window must be laid out before it is drawn. The table takes its rows from a data source that
 * the controller holds.
 */
#include "apps/ui-sample/SampleTree.h"

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "SharedAppKit/Extensions/StringExtensions.h"
#include "SharedAppKit/SharedUI/SeperatorView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace uisample {

using namespace platform::ui;
using sharedappkit::safeRgbaColor;

namespace {

// Serves the same three rows for whatever section is asked. The row count must stay equal to the
// number of titles, since cellForRow indexes that array with p.item unchecked.
class Rows : public TableViewDataSource {
 public:
  int numberOfRows(TableView&, int) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath p) override {
    auto cell = table.dequeueReusableCell("row", p);
    static const char* titles[] = {"Keyboard", "Languages", "Feedback"};
    cell->textLabel()->setText(titles[p.item]);
    cell->setBackgroundColor(Color::secondarySystemGroupedBackground());
    // Set for each row, none included, so that a reused cell does not keep the accessory of its
    // earlier row. The test looks for the first row's checkmark.
    cell->accessoryType = p.item == 0   ? TableViewCell::AccessoryType::checkmark
                          : p.item == 1 ? TableViewCell::AccessoryType::disclosureIndicator
                                        : TableViewCell::AccessoryType::none;
    return cell;
  }
};

std::shared_ptr<Image> starIcon() {
  // A filled diamond, drawn as a template.
  auto icon = std::make_shared<Image>(60, 60, 3);
  // A pixel is filled when its horizontal and vertical distances from (30, 30) add up to less than
  // 28: row 30 runs from x = 3 to x = 57 and the corners stay clear. The casts to int matter, as
  // the unsigned difference would wrap left of the centre. Black is only a placeholder, because a
  // template image takes the view's tint.
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 60; ++x)
      if (std::abs(int(x) - 30) + std::abs(int(y) - 30) < 28) icon->setPixel(x, y, 0, 0, 0, 1);
  return icon->withRenderingMode(ImageRenderingMode::alwaysTemplate);
}

class SampleController : public ViewController {
 public:
  // Held here so that the table's data source lives as long as the controller, whatever kind of
  // reference the table keeps.
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();

  void viewDidLoad() override {
    auto root = view();
    root->setBackgroundColor(Color::systemBackground());

    auto gradientLayer = std::make_shared<GradientLayer>();
    gradientLayer->colors = {safeRgbaColor("#7F40FF", true), safeRgbaColor("#19A7FF", true)};
    // Points are in unit coordinates of the layer, so the colours run from left to right at half
    // height. The gradient layer is given to the view as its own layer, which is why the corner
    // radius set through the view applies to it.
    gradientLayer->startPoint = {0, 0.5};
    gradientLayer->endPoint = {1, 0.5};
    auto gradient = std::make_shared<View>(SampleLayout::gradient, gradientLayer);
    gradient->layer()->setCornerRadius(12);
    root->addSubview(gradient);

    auto button = std::make_shared<Button>(Button::ButtonType::custom, SampleLayout::button);
    button->setBackgroundColor(safeRgbaColor("#57D957"));
    button->setTitle("Check", ControlState::normal);
    button->setTitleColor(Color::whiteColor(), ControlState::normal);
    button->layer()->setCornerRadius(20);
    button->layer()->setBorderWidth(3);
    button->layer()->setBorderColor(safeRgbaColor("#3DCC55"));
    sharedappkit::applySketchShadow(*button->layer(), safeRgbaColor("#3DCC55"), 0.5, 0, 3, 6, 0,
                                    false);
    root->addSubview(button);

    auto label = std::make_shared<Label>(SampleLayout::label);
    label->numberOfLines = 2;
    TextAttributes regular;
    regular.font = Font::systemFont(17);
    regular.foregroundColor = Color::label();
    TextAttributes bold = regular;
    bold.font = Font::boldSystemFont(17);
    auto text = sharedappkit::attributedStringFromMarkdown("**Bold** red struck", regular, bold);
    TextAttributes red;
    red.foregroundColor = Color::rgba(0.9, 0.1, 0.1, 1);
    // Ranges count from the text without its markers, "Bold red struck": "red" starts at 5 with
    // length 3, and "struck" at 9 with length 6. Changing the markdown string means recounting
    // both.
    text.addAttributes(red, {5, 3});
    TextAttributes struck;
    struck.strikethroughStyle = 1;
    text.addAttributes(struck, {9, 6});
    label->setAttributedText(text);
    root->addSubview(label);

    auto icon = std::make_shared<ImageView>(starIcon());
    icon->setFrame(SampleLayout::templateImage);
    icon->contentMode = ContentMode::scaleAspectFit;
    icon->setTintColor(safeRgbaColor("#FF8833"));
    root->addSubview(icon);

    std::vector<std::shared_ptr<View>> buttons;
    for (const char* title : {"One", "Two", "Three"}) {
      auto b = std::make_shared<Button>(Button::ButtonType::system);
      b->setTitle(title, ControlState::normal);
      b->setBackgroundColor(Color::tertiarySystemFill());
      b->layer()->setCornerRadius(8);
      buttons.push_back(b);
    }
    auto stack = std::make_shared<StackView>(buttons);
    // The 302 points less two gaps of 8 leave 286, so each button is about 95.3 points wide.
    stack->distribution = StackView::Distribution::fillEqually;
    stack->spacing = 8;
    stack->setFrame(SampleLayout::stack);
    root->addSubview(stack);

    auto ringHost = std::make_shared<View>(SampleLayout::ring);
    auto track = std::make_shared<ShapeLayer>();
    track->setFrame({0, 0, 80, 80});
    // The circle has its centre at (40, 40) and a radius of 32. With a stroke of 8 the ring
    // reaches from 28 to 36 points, which keeps it inside the 80-point host.
    track->setPath(Path::ellipse({8, 8, 64, 64}));
    // With no fill only the stroke is drawn, so the middle of the ring stays open.
    track->fillColor.reset();
    track->strokeColor = Color::systemGray().cgColor();
    track->lineWidth = 8;
    auto progress = std::make_shared<ShapeLayer>();
    progress->setFrame({0, 0, 80, 80});
    // A full turn with the track's centre and radius, starting at twelve o'clock because the angle
    // begins at minus a quarter turn. The stroke end of 0.7 then shows 252 of its 360 degrees.
    progress->setPath(
        Path::arc({40, 40}, 32, -3.14159265358979 / 2, 3 * 3.14159265358979 / 2, true));
    progress->fillColor.reset();
    progress->strokeColor = safeRgbaColor("#19A7FF");
    progress->lineWidth = 8;
    progress->lineCap = LineCap::round;
    progress->setStrokeEnd(0.7);
    // The track goes in first so that the progress arc is drawn over it.
    ringHost->layer()->addSublayer(track);
    ringHost->layer()->addSublayer(progress);
    root->addSubview(ringHost);

    auto masked = std::make_shared<View>(SampleLayout::masked);
    masked->setBackgroundColor(safeRgbaColor("#FF4C6A"));
    auto mask = std::make_shared<View>(Rect{0, 0, 80, 80});
    // Only the mask's opacity counts, not its colour. A radius of 40 on an 80-point square makes
    // it a circle, so the masked view's corners disappear.
    mask->setBackgroundColor(Color::black());
    mask->layer()->setCornerRadius(40);
    masked->setMask(mask);
    root->addSubview(masked);

    auto separator = sharedappkit::SeperatorView::defaultSeperator(
        sharedappkit::SeperatorView::Position::bottom, Color::separator());
    separator->translatesAutoresizingMaskIntoConstraints = true;
    separator->setFrame(SampleLayout::separator);
    separator->setTintColor(Color::label());
    root->addSubview(separator);

    auto table = std::make_shared<TableView>(SampleLayout::table, TableView::Style::grouped);
    // The name must be the one cellForRow dequeues, and it has to be registered before the table
    // asks for its first cell.
    table->registerCell("row", [] { return std::make_shared<TableViewCell>(); });
    table->dataSource = rows;
    root->addSubview(table);

    auto emoji = std::make_shared<Label>(SampleLayout::emoji);
    emoji->setFont(Font::systemFont(28));
    // The second and third emoji are two code points each, a thumb with a skin tone and a pair of
    // regional indicators, so the text code has to join each pair into one glyph.
    emoji->setText("\U0001F600 \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA");
    root->addSubview(emoji);

    // A correction chip: the misspelt word struck through, then the fix.
    auto chip = std::make_shared<Label>(SampleLayout::chip);
    chip->setBackgroundColor(Color::tertiarySystemFill());
    // Half of the chip's 44-point height, which gives fully round ends.
    chip->layer()->setCornerRadius(22);
    chip->layer()->setMasksToBounds(true);
    chip->setTextAlignment(TextAlignment::center);
    TextAttributes plain;
    plain.font = Font::systemFont(20);
    plain.foregroundColor = Color::label();
    AttributedString correction("teh \u2192 the", plain);
    TextAttributes misspelt;
    misspelt.strikethroughStyle = 1;
    misspelt.strikethroughColor = Color::rgba(0.9, 0.1, 0.1, 1);
    misspelt.foregroundColor = Color::secondaryLabel();
    // Covers "teh", the first three characters. The arrow takes several bytes in UTF-8 but comes
    // after the range, so it does not shift it.
    correction.addAttributes(misspelt, {0, 3});
    chip->setAttributedText(correction);
    root->addSubview(chip);

    // A card with a soft shadow, its content placed by constraints; the
    // title shrinks to fit.
    auto card = std::make_shared<View>(SampleLayout::card);
    card->setBackgroundColor(Color::secondarySystemGroupedBackground());
    card->layer()->setCornerRadius(14);
    // The card is not set to clip to its bounds as the chip is, since clipping would cut the
    // shadow away. It ends at 788 points, leaving 56 below it for the shadow to fade out.
    card->layer()->setShadowColor(Color::black());
    card->layer()->setShadowOpacity(0.35);
    card->layer()->setShadowOffset({0, 4});
    card->layer()->setShadowRadius(16);
    root->addSubview(card);
    auto title = std::make_shared<Label>();
    title->setFont(Font::boldSystemFont(22));
    title->setText("A title far too long for the card it sits on");
    title->adjustsFontSizeToFitWidth = true;
    // The 16-point margins leave 342 - 32 = 310 points for the title. The font may shrink to 22 *
    // 0.4 = 8.8 points to fit.
    title->minimumScaleFactor = 0.4;
    auto detail = std::make_shared<Label>();
    detail->setFont(Font::systemFont(15));
    detail->setTextColor(Color::secondaryLabel());
    detail->setText("Blurred over 16 points");
    for (const auto& v : {title, detail}) {
      // The labels have no frames of their own, so this must be off for the constraints to place
      // them. Both must be in the card before activation, as a constraint needs its views in one
      // tree.
      v->translatesAutoresizingMaskIntoConstraints = false;
      card->addSubview(v);
    }
    const auto margins = card->layoutMarginsGuide();
    card->layoutMargins = {16, 16, 16, 16};
    LayoutConstraint::activate({title->leadingAnchor().constraint(margins.leadingAnchor()),
                                title->trailingAnchor().constraint(margins.trailingAnchor()),
                                title->topAnchor().constraint(margins.topAnchor()),
                                detail->leadingAnchor().constraint(margins.leadingAnchor()),
                                detail->topAnchor().constraint(title->bottomAnchor(), 8)});
  }
};

}  // namespace

// Setting the root controller and showing the window bring in the tree from viewDidLoad. The
// layout pass then places the stack's buttons and the card's labels, so the caller gets a window
// ready to draw.
std::shared_ptr<Window> makeSampleWindow() {
  auto window = std::make_shared<Window>();
  window->setRootViewController(std::make_shared<SampleController>());
  window->makeKeyAndVisible();
  window->layoutIfNeeded();
  return window;
}

}  // namespace uisample
