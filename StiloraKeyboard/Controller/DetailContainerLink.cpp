/*
 * Joins the keyboard controller to the real detail container through a two-way adapter. Calls made
 * on the seam go straight to the container, and the container's delegate reports go back to the
 * controller's events. The lookup makes one adapter for each successful call and registers it with
 * the container before returning it.
 */
#include "StiloraKeyboard/Controller/DetailContainerSeam.h"
#include "StiloraKeyboard/Panels/DetailContainerViewController.h"

namespace stilora {

namespace {

// The real container behind the controller's seam: calls go to the
// container, its reports to the controller's events.
class DetailContainerLink : public DetailContainer, public DetailContainerViewControllerDelegate {
 public:
  DetailContainerLink(std::shared_ptr<DetailContainerViewController> container,
                      std::weak_ptr<DetailContainerEvents> events)
      : container_(std::move(container)), events_(std::move(events)) {}

  void embed(const std::shared_ptr<platform::ui::ViewController>& panel,
             DetailContainerStyle style) override {
    container_->embed(panel, style);
  }
  void dismissEmbeddedViewController() override { container_->dismissEmbeddedViewController(); }
  std::shared_ptr<platform::ui::ViewController> embeddedViewController() const override {
    return container_->embeddedViewController;
  }

  void detailContainerWillPresent(const platform::ui::ViewController& panel) override {
    if (auto events = events_.lock()) events->detailContainerWillPresent(panel);
  }
  void detailContainerDidDismiss() override {
    if (auto events = events_.lock()) events->detailContainerDidDismiss();
  }

 private:
  std::shared_ptr<DetailContainerViewController> container_;
  // Held weakly, so the link does not keep the events' owner alive; once the owner has gone,
  // reports are dropped.
  std::weak_ptr<DetailContainerEvents> events_;
};

}  // namespace

DetailContainerLookup& detailContainerLookup() {
  static DetailContainerLookup lookup =
      [](const std::shared_ptr<platform::ui::ViewController>& destination,
         std::weak_ptr<DetailContainerEvents> events) -> std::shared_ptr<DetailContainer> {
    // A null destination fails this cast just as one of another kind does, and both leave without
    // touching a delegate.
    auto container = std::dynamic_pointer_cast<DetailContainerViewController>(destination);
    if (!container) return nullptr;
    auto link = std::make_shared<DetailContainerLink>(container, std::move(events));
    // Set here and not in the constructor, because a shared pointer to the link exists only once
    // make_shared has returned.
    container->delegate = link;
    return link;
  };
  return lookup;
}

}  // namespace stilora
