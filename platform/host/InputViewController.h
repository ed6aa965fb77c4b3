#pragma once

// The base of a keyboard extension's principal controller: its way to the
// host's field and to what the system offers a keyboard. The host connects
// it when it shows the keyboard; until then (and after) the document proxy
// answers nothing and drops edits, as the system's proxy does for a keyboard
// without a field.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/HostTextField.h"
#include "platform/host/InputView.h"
#include "platform/host/Lexicon.h"
#include "platform/host/TextDocumentProxy.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewController.h"

namespace platform::host {

// What the host hands the controller it shows.
struct HostConnection {
  std::shared_ptr<HostTextField> field;
  bool hasFullAccess = false;
  bool needsInputModeSwitchKey = true;
  // Loads the supplementary lexicon when the keyboard asks for it.
  std::function<Lexicon()> lexicon;
};

// One call of `handleInputModeList(from:with:)`, as recorded.
struct InputModeListCall {
  std::weak_ptr<ui::View> view;
  std::optional<ui::Event> event;
};

class InputViewController : public ui::ViewController, public TextInputDelegate {
 public:
  InputViewController();
  ~InputViewController() override;
  std::string className() const override { return "InputViewController"; }

  // The proxy of the host's field; the same object for the controller's
  // whole life, whether or not a host is connected.
  std::shared_ptr<TextDocumentProxy> textDocumentProxy() const;
  bool hasFullAccess() const { return connection_.hasFullAccess; }
  bool needsInputModeSwitchKey() const { return connection_.needsInputModeSwitchKey; }

  // The system switches to its next input mode; the simulated host keeps
  // the keyboard shown and answers the new mode from `documentInputMode`.
  void advanceToNextInputMode();
  // The system's input-mode list, asked for by a touch on `from`.
  void handleInputModeList(ui::View& from, const ui::Event* with);
  // The completion gets the lexicon on a later main-loop turn.
  void requestSupplementaryLexicon(std::function<void(const Lexicon&)> completion);

  // The view as an input view (loads the view); null when the view set is
  // of another kind.
  std::shared_ptr<InputView> inputView();
  void setInputView(std::shared_ptr<InputView> view) { setView(std::move(view)); }
  // A plain InputView unless a subclass or its storyboard sets another.
  void loadView() override;

  // Records of the input-mode calls.
  int advanceToNextInputModeCount() const { return advanceCount_; }
  const std::vector<InputModeListCall>& inputModeListCalls() const { return inputModeListCalls_; }

  // The host side.
  void connect(HostConnection connection);
  void disconnect();
  bool isConnected() const { return connection_.field != nullptr; }

 private:
  std::shared_ptr<class ForwardingDocumentProxy> proxy_;
  HostConnection connection_;
  int advanceCount_ = 0;
  std::vector<InputModeListCall> inputModeListCalls_;
};

}  // namespace platform::host
