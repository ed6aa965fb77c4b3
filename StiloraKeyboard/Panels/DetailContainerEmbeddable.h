#pragma once

#include <cstdint>

namespace stilora {

// How the detail container frames a panel.
enum class DetailContainerStyle : uint8_t {
  fullscreen,
  toolbarView,
  alert,
  tutorial,
  keyboardLanguage,
  tooltip,
};

// A panel that the detail container can show above the keys.
class DetailContainerEmbeddable {
 public:
  virtual ~DetailContainerEmbeddable() = default;
  virtual DetailContainerStyle containerStyle() const = 0;
  // The alpha of the keys behind the panel while it shows.
  virtual double desiredContainerAlpha() const = 0;
};

}  // namespace stilora
