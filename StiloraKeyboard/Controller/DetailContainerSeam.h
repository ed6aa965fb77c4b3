#pragma once
// What the keyboard controller needs of the detail container, the view
// controller that shows every panel above the keys, and what the container
// tells it back.
#include <functional>
#include <memory>

#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// The container's reports, on the main thread.
class DetailContainerEvents {
 public:
  virtual ~DetailContainerEvents() = default;
  virtual void detailContainerWillPresent(const platform::ui::ViewController& panel) = 0;
  virtual void detailContainerDidDismiss() = 0;
};

class DetailContainer {
 public:
  virtual ~DetailContainer() = default;
  // Tells the events it will present, replaces the panel shown, embeds
  // `panel` and lays it out for `style`.
  virtual void embed(const std::shared_ptr<platform::ui::ViewController>& panel,
                     DetailContainerStyle style) = 0;
  // Removes the panel, then tells the events it was dismissed.
  virtual void dismissEmbeddedViewController() = 0;
  virtual std::shared_ptr<platform::ui::ViewController> embeddedViewController() const = 0;
};

// The container behind a controller that an embed segue made, reporting
// to `events`; null when it is no detail container. Process-wide,
// replaceable.
using DetailContainerLookup = std::function<std::shared_ptr<DetailContainer>(
    const std::shared_ptr<platform::ui::ViewController>& destination,
    std::weak_ptr<DetailContainerEvents> events)>;
DetailContainerLookup& detailContainerLookup();

}  // namespace stilora
