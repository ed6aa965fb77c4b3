#pragma once
// A scanning proxy on a simulated host field under virtual time, with a
// delegate that records every call.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/host/HostTextField.h"

namespace stilora::testing {

class RecordingProxyDelegate final : public ScanningTextProxyDelegate {
 public:
  void scanningTextProxyDidChangeActivity(bool isActive) override;
  void scanningTextProxyDidApply(const TextReplacement& replacement) override;
  void scanningTextProxyDidFail(ScanningTextProxyError error) override;
  void scanningTextProxyDidScanFullText() override;
  void scanningTextProxyDidForgetKnownText() override;
  void scanningTextProxyDidUpdateKnownText(const std::string& text) override;

  // "active", "idle", "apply <new>", "fail <error>", "scanned", "forget",
  // "known <text>".
  std::vector<std::string> calls;
  std::vector<ScanningTextProxyError> errors() const;
};

// Forwards the host's change callbacks to the proxy.
class ProxyHarness {
 public:
  // The field holds `text` with the cursor at `cursor` (characters; the end
  // when absent); the set-up callbacks are delivered before the proxy
  // hears anything.
  explicit ProxyHarness(platform::host::HostConfig config = {}, const std::string& text = "",
                        std::optional<std::size_t> cursor = std::nullopt);
  ~ProxyHarness();

  platform::host::HostTextField& field() { return *field_; }
  ScanningTextProxy& proxy() { return *proxy_; }
  const std::shared_ptr<ScanningTextProxy>& proxyPointer() { return proxy_; }
  RecordingProxyDelegate& delegate() { return *delegate_; }

  // Runs the main loop until the proxy is idle and every callback is in
  // (virtual time; at most `limitSeconds`). False when the proxy never got
  // idle.
  bool settle(double limitSeconds = 600);

 private:
  std::shared_ptr<platform::host::HostTextField> field_;
  std::shared_ptr<ScanningTextProxy> proxy_;
  std::shared_ptr<RecordingProxyDelegate> delegate_;
  std::shared_ptr<platform::host::TextInputDelegate> forwarder_;
};

}  // namespace stilora::testing
