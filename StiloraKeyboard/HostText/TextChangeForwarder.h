#pragma once
// Hands the host's text-change callbacks to a scanning proxy, held weakly,
// for whoever owns the host's input delegate slot.
#include <memory>

#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/host/TextDocumentProxy.h"

namespace stilora {

class TextChangeForwarder final : public platform::host::TextInputDelegate {
 public:
  explicit TextChangeForwarder(std::weak_ptr<ScanningTextProxy> proxy) : proxy_(std::move(proxy)) {}
  void textDidChange(platform::host::TextDocumentProxy*) override {
    if (auto proxy = proxy_.lock()) proxy->textDidChange();
  }

 private:
  std::weak_ptr<ScanningTextProxy> proxy_;
};

}  // namespace stilora
