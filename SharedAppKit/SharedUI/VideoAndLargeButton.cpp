/*
 * Plays a video behind a view's interface and draws a large button from a shape, an icon and a
 * caption. configure() must come before playback: it builds the player, its layer and the observer
 * for the end of the item, and until then the playback calls have no player to act on. The button
 * is created with its parts detached; setUpSubviews() attaches and fills them, layoutSubviews()
 * shapes and places them, and updateAppearance() colours them for the current state.
 */
#include "SharedAppKit/SharedUI/VideoAndLargeButton.h"

namespace sharedappkit {

using namespace platform::ui;

VideoView::~VideoView() {
  // The default notification centre outlives the view, so the registration has to be withdrawn by
  // hand.
  if (endObserver_)
    platform::dispatch::NotificationCenter::defaultCenter()->removeObserver(*endObserver_);
}

void VideoView::configure(const std::string& videoURL, bool isLoop, ImagePtr placeholderImage) {
  isLoop_ = isLoop;
  // Added before the player's layer, which therefore lies in front. That layer has a clear
  // background, so the placeholder shows through until there is a picture.
  if (placeholderImage) {
    placeholderImageView_ = std::make_shared<ImageView>(placeholderImage);
    placeholderImageView_->contentMode = ContentMode::scaleAspectFill;
    placeholderImageView_->setBackgroundColor(Color::clear());
    addSubview(placeholderImageView_);
  }
  // The view's layer keeps its sublayers, so replacing the pointer alone would leave the previous
  // video's layer in place.
  if (playerLayer_) playerLayer_->removeFromSuperlayer();
  player_ = Player::make(videoURL);
  playerLayer_ = std::make_shared<PlayerLayer>();
  playerLayer_->player = player_;
  playerLayer_->setFrame(bounds());
  playerLayer_->videoGravity = "resizeAspectFill";
  playerLayer_->setBackgroundColor(Color::clear());
  layer()->addSublayer(playerLayer_);

  auto center = platform::dispatch::NotificationCenter::defaultCenter();
  // The old token is given back before it is overwritten; afterwards nothing could remove that
  // observer.
  if (endObserver_) center->removeObserver(*endObserver_);
  std::weak_ptr<View> weak = sharedView();
  endObserver_ =
      center->addObserver(kPlayerItemDidPlayToEndTime, player_->currentItem().get(), weak,
                          [weak](const platform::dispatch::Notification&) {
                            if (auto self = std::static_pointer_cast<VideoView>(weak.lock()))
                              self->reachTheEndOfTheVideo();
                          });
}

void VideoView::play() {
  if (player_ && player_->timeControlStatus() == Player::TimeControlStatus::playing) return;
  if (player_) player_->play();
  // The placeholder leaves the view, but the pointer stays set.
  if (placeholderImageView_) placeholderImageView_->removeFromSuperview();
}

void VideoView::pause() {
  if (player_) player_->pause();
}

// Rewinds but keeps the player, so the next play() starts from the beginning without another
// configure().
void VideoView::stop() {
  if (!player_) return;
  player_->pause();
  player_->seekToZero();
}

// The player stands at the end of its item, so it has to be rewound before it can play again.
// Without looping it is left where it stopped.
void VideoView::reachTheEndOfTheVideo() {
  if (!isLoop_ || !player_) return;
  player_->pause();
  player_->seekToZero();
  player_->play();
}

void VideoView::layoutSubviews() {
  View::layoutSubviews();
  // The player's layer does not follow the view's size on its own.
  if (playerLayer_) playerLayer_->setFrame(bounds());
  if (placeholderImageView_) placeholderImageView_->setFrame(bounds());
}

LargeRoundedButton::LargeRoundedButton(const Rect& frame)
    : MotherOfAllButtons(frame),
      borderLayer_(std::make_shared<ShapeLayer>()),
      iconView_(std::make_shared<ImageView>()),
      textLabel_(std::make_shared<Label>()) {}

// A button made in code does not pass through here, so its creator has to call setUpSubviews()
// before the parts show.
void LargeRoundedButton::awakeFromNib() {
  MotherOfAllButtons::awakeFromNib();
  setUpSubviews();
}

void LargeRoundedButton::prepareForInterfaceBuilder() {
  MotherOfAllButtons::prepareForInterfaceBuilder();
  setUpSubviews();
}

void LargeRoundedButton::setUpSubviews() {
  // Below every subview's layer, so that the icon and the caption show on
  // the filled shape.
  layer()->insertSublayer(borderLayer_, 0);
  addSubview(iconView_);
  addSubview(textLabel_);
  // A template image is drawn in the tint colour, which is how updateAppearance() can recolour the
  // icon.
  iconView_->setImage(
      buttonImage ? buttonImage->withRenderingMode(ImageRenderingMode::alwaysTemplate) : nullptr);
  textLabel_->setText(buttonText);
  updateAppearance();
  setNeedsLayout();  // the new icon and caption are placed by the next pass
}

void LargeRoundedButton::layoutSubviews() {
  MotherOfAllButtons::layoutSubviews();
  // The mask rounds whole ends; with both flags off it stays 0 and the shape is a plain rectangle.
  unsigned corners = 0;
  if (roundedLeft) corners |= RectCorner::topLeft | RectCorner::bottomLeft;
  if (roundedRight) corners |= RectCorner::topRight | RectCorner::bottomRight;
  borderLayer_->setPath(Path::roundedRect(bounds(), corners, {14, 14}));
  borderLayer_->setFrame(bounds());

  iconView_->sizeToFit();
  textLabel_->sizeToFit();
  const Point mid{bounds().midX(), bounds().midY()};
  iconView_->setCenter(mid);
  textLabel_->setCenter(mid);
  // Read after sizeToFit(), since both offsets depend on the icon's real height. For a 24-point
  // icon in a button 100 high, the icon's centre goes to 50 - 10 = 40 and the caption's to 50 + 14
  // = 64.
  const double h = iconView_->frame().height();
  iconView_->setCenter({mid.x, mid.y - (h * 0.5 - 2)});
  textLabel_->setCenter({mid.x, mid.y + (h * 0.5 + 2)});
  updateAppearance();
}

void LargeRoundedButton::updateAppearance() {
  textLabel_->setFont(Font::systemFont(12, FontWeight::semibold));
  borderLayer_->strokeColor =
      borderColor ? std::optional<Color>(borderColor->cgColor()) : std::nullopt;
  // Despite the field names, the unselected state uses contentColorSelected on fillColor, and the
  // selected one uses contentColor on fillColorSelected. A disabled button keeps the unselected
  // pair even when selected, at half alpha.
  Color content = contentColorSelected;
  Color fill = fillColor;
  if (isEnabled()) {
    setAlpha(1);
    if (isSelected()) {
      content = contentColor;
      fill = fillColorSelected;
    }
  } else {
    setAlpha(0.5);
  }
  iconView_->setTintColor(content);
  textLabel_->setTextColor(content);
  borderLayer_->fillColor = fill.cgColor();
  borderLayer_->lineWidth = lineWidth;
  // The fill comes from the shape layer; a background colour would show in the rounded corners.
  setBackgroundColor(Color::clear());
}

}  // namespace sharedappkit
