/*
 * Wires a simulated host field to a scanning proxy and turns the proxy's reports into strings kept
 * in call order. Text changes travel from the field through the forwarder to the proxy, and its
 * reports end in the recorder. A test starts work on the proxy or field, calls settle() to run
 * virtual time, then reads the record.
 */
#include "StiloraKeyboard/HostText/testing/ProxyHarness.h"

#include "StiloraKeyboard/HostText/TextChangeForwarder.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"

namespace stilora::testing {

void RecordingProxyDelegate::scanningTextProxyDidChangeActivity(bool isActive) {
  calls.push_back(isActive ? "active" : "idle");
}
void RecordingProxyDelegate::scanningTextProxyDidApply(const TextReplacement& replacement) {
  calls.push_back("apply " + replacement.newString);
}
void RecordingProxyDelegate::scanningTextProxyDidFail(ScanningTextProxyError error) {
  calls.push_back("fail " + std::string(toString(error)));
}
void RecordingProxyDelegate::scanningTextProxyDidScanFullText() { calls.push_back("scanned"); }
void RecordingProxyDelegate::scanningTextProxyDidForgetKnownText() { calls.push_back("forget"); }
void RecordingProxyDelegate::scanningTextProxyDidUpdateKnownText(const std::string& text) {
  calls.push_back("known " + text);
}

// Recovers error values by matching the strings scanningTextProxyDidFail() wrote, so both must
// build them alike. An error absent from the list below is left out.
std::vector<ScanningTextProxyError> RecordingProxyDelegate::errors() const {
  std::vector<ScanningTextProxyError> out;
  for (const auto& call : calls) {
    for (auto error :
         {ScanningTextProxyError::foundUnexpectedCharacter,
          ScanningTextProxyError::failedToMoveCursor, ScanningTextProxyError::tooManyAttempts,
          ScanningTextProxyError::contextMismatch}) {
      if (call == "fail " + std::string(toString(error))) out.push_back(error);
    }
  }
  return out;
}

ProxyHarness::ProxyHarness(platform::host::HostConfig config, const std::string& text,
                           std::optional<std::size_t> cursor)
    : field_(std::make_shared<platform::host::HostTextField>(std::move(config))) {
  field_->setText(text, cursor);
  // Runs before the forwarder is attached, so callbacks queued by setText() cannot reach the
  // proxy.
  if (auto* executor = platform::dispatch::DeterministicExecutor::installed()) {
    executor->runUntilIdle();
  }
  proxy_ = std::make_shared<ScanningTextProxy>(*field_);
  delegate_ = std::make_shared<RecordingProxyDelegate>();
  proxy_->setDelegate(delegate_);
  forwarder_ = std::make_shared<TextChangeForwarder>(proxy_);
  field_->setInputDelegate(forwarder_);
  field_->resetCounters();
}

ProxyHarness::~ProxyHarness() = default;

// Needs an installed executor, which the constructor can do without.
bool ProxyHarness::settle(double limitSeconds) {
  auto* executor = platform::dispatch::DeterministicExecutor::installed();
  const bool idle = executor->runUntil([this] { return proxy_->isIdle(); }, limitSeconds);
  // Callbacks may still be queued when the proxy first turns idle, and one could start it again,
  // so idleness is checked once more afterwards.
  executor->runUntilIdle();
  return idle && proxy_->isIdle();
}

}  // namespace stilora::testing
