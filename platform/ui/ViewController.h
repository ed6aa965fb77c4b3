#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

namespace platform::ui {

class NavigationController;
class NavigationItem;
class PresentationController;
class TransitionCoordinator;
class ViewControllerTransitioningDelegate;

// Raw values are the platform's.
enum class ModalPresentationStyle {
  fullScreen = 0,
  pageSheet = 1,
  formSheet = 2,
  currentContext = 3,
  custom = 4,
  overFullScreen = 5,
  automatic = -2
};

// Raw values are the platform's (`default` is `defaultStyle` here).
enum class StatusBarStyle { defaultStyle = 0, lightContent = 1, darkContent = 3 };

// Bit masks of interface orientations, with the platform's raw values.
namespace InterfaceOrientationMask {
inline constexpr uint64_t portrait = 1 << 1;
inline constexpr uint64_t portraitUpsideDown = 1 << 2;
inline constexpr uint64_t landscapeRight = 1 << 3;
inline constexpr uint64_t landscapeLeft = 1 << 4;
inline constexpr uint64_t landscape = landscapeLeft | landscapeRight;
inline constexpr uint64_t all = portrait | portraitUpsideDown | landscape;
inline constexpr uint64_t allButUpsideDown = portrait | landscape;
}  // namespace InterfaceOrientationMask

// A segue as `prepare(for:sender:)` sees it.
struct StoryboardSegue {
  std::string identifier;
  std::shared_ptr<class ViewController> source;
  std::shared_ptr<class ViewController> destination;
};

class ViewController : public Responder {
 public:
  ViewController();
  ~ViewController() override;

  virtual std::string className() const { return "ViewController"; }
  std::shared_ptr<ViewController> sharedController() {
    return std::static_pointer_cast<ViewController>(weak_from_this().lock());
  }

  // The view, loaded on first use: `loadView`, then the embed segues, then
  // `viewDidLoad`.
  std::shared_ptr<View> view();
  void setView(std::shared_ptr<View> view);
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { (void)view(); }
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  std::string title;

  // Lifecycle hooks.
  virtual void loadView();
  // Called by the nib registry on the controllers it made.
  virtual void awakeFromNib() {}
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::defaultStyle; }
  // Every orientation on a pad, all but upside down on a phone.
  virtual uint64_t supportedInterfaceOrientations() const;
  virtual void traitCollectionDidChange(const std::optional<TraitCollection>& previous) {
    (void)previous;
  }
  virtual void viewWillTransition(Size size,
                                  const std::shared_ptr<TransitionCoordinator>& coordinator);
  virtual void prepare(const StoryboardSegue& segue, Responder* sender) {
    (void)segue;
    (void)sender;
  }
  TraitCollection traitCollection() const;
  void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
  // Appearance forwarding: begin runs will-appear (or will-disappear) on this
  // controller and its children, end the matching did-.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  bool isAppearing() const { return appeared_; }

  // Embed segues run while the view loads, before `viewDidLoad`: the
  // controller is prepared, loaded and added to its container.
  struct EmbedSegue {
    std::string identifier;
    std::function<std::shared_ptr<ViewController>()> makeDestination;
    std::function<std::shared_ptr<View>()> container;
  };
  void addEmbedSegue(EmbedSegue segue) { embeds_.push_back(std::move(segue)); }

  // Containment.
  void addChild(const std::shared_ptr<ViewController>& child);
  void removeFromParent();
  virtual void willMove(ViewController* parent) { (void)parent; }
  virtual void didMove(ViewController* parent) { (void)parent; }
  ViewController* parent() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }

  // Presentation.
  void present(const std::shared_ptr<ViewController>& controller, bool animated,
               std::function<void()> completion = nullptr);
  void dismiss(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  ViewController* presentingViewController() const { return presenting_; }
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::automatic;
  bool isModalInPresentation = false;
  Size preferredContentSize;
  std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate;
  std::shared_ptr<PresentationController> presentationController() const {
    return presentationController_;
  }
  // The coordinator of the transition running now, if any.
  std::shared_ptr<TransitionCoordinator> transitionCoordinator() const;

  NavigationController* navigationController() const;
  NavigationItem& navigationItem();

  Responder* next() const override;

  // The window that shows this controller's view, if any.
  Window* viewWindow() const { return view_ ? view_->window() : nullptr; }

 private:
  friend class NavigationController;
  friend class Window;
  void finishPresentation(const std::shared_ptr<ViewController>& controller,
                          std::function<void()> completion);

  std::shared_ptr<View> view_;
  bool loading_ = false;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::vector<EmbedSegue> embeds_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  std::shared_ptr<PresentationController> presentationController_;
  std::shared_ptr<TransitionCoordinator> coordinator_;
  std::unique_ptr<NavigationItem> navigationItem_;
  UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::unspecified;
  bool appeared_ = false;
  std::optional<bool> pendingAppearance_;
};

}  // namespace platform::ui
