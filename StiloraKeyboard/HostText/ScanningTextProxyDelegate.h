#pragma once
#include <string>

#include "StiloraKeyboard/HostText/ScanningTextProxyError.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"

namespace stilora {

// The keyboard controller's side of the scanning proxy, held weakly. Every
// call comes on the main thread.
class ScanningTextProxyDelegate {
 public:
  virtual ~ScanningTextProxyDelegate() = default;
  // True when the queue goes from empty to busy, false when it empties.
  virtual void scanningTextProxyDidChangeActivity(bool isActive) = 0;
  // Once after a replacement was written into the host.
  virtual void scanningTextProxyDidApply(const TextReplacement& replacement) = 0;
  virtual void scanningTextProxyDidFail(ScanningTextProxyError error) = 0;
  // A backward scan reached the start and stored the known text.
  virtual void scanningTextProxyDidScanFullText() = 0;
  virtual void scanningTextProxyDidForgetKnownText() = 0;
  // The known text was set by a scan or changed by the proxy's own edit.
  virtual void scanningTextProxyDidUpdateKnownText(const std::string& text) = 0;
};

}  // namespace stilora
