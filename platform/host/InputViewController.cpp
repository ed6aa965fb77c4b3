/*
 * Connects a keyboard's controller to the host field it edits. The controller creates one document
 * proxy at construction and hands out that same object; connect() points it at a field and
 * disconnect() empties it, so keyboard code may keep the proxy across hosts. Proxy calls check the
 * thread, look up the field and forward. The connection also supplies the lexicon loader, whose
 * result is delivered later on the main run loop.
 */
#include "platform/host/InputViewController.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/dispatch/RunLoop.h"

namespace platform::host {

// Forwards every call to the connected field; without one, reads answer
// nothing and edits go nowhere. The main-thread rule holds either way.
class ForwardingDocumentProxy final : public TextDocumentProxy {
 public:
  // Weak, so a proxy that keyboard code holds on to does not prolong the field's life. It is set
  // by connect() and cleared by disconnect().
  std::weak_ptr<HostTextField> field;

  std::optional<std::string> documentContextBeforeInput() const override {
    return ask("documentContextBeforeInput",
               [](const HostTextField& f) { return f.documentContextBeforeInput(); });
  }
  std::optional<std::string> documentContextAfterInput() const override {
    return ask("documentContextAfterInput",
               [](const HostTextField& f) { return f.documentContextAfterInput(); });
  }
  std::optional<std::string> selectedText() const override {
    return ask("selectedText", [](const HostTextField& f) { return f.selectedText(); });
  }
  bool hasText() const override {
    // ask() needs an optional result to have something to return without a field, so the bool is
    // wrapped here and absence becomes false.
    return ask("hasText", [](const HostTextField& f) { return std::optional(f.hasText()); })
        .value_or(false);
  }
  std::optional<InputMode> documentInputMode() const override {
    return ask("documentInputMode", [](const HostTextField& f) { return f.documentInputMode(); });
  }
  std::optional<KeyboardType> keyboardType() const override {
    return ask("keyboardType", [](const HostTextField& f) { return f.keyboardType(); });
  }
  std::optional<ReturnKeyType> returnKeyType() const override {
    return ask("returnKeyType", [](const HostTextField& f) { return f.returnKeyType(); });
  }
  std::optional<AutocorrectionType> autocorrectionType() const override {
    return ask("autocorrectionType", [](const HostTextField& f) { return f.autocorrectionType(); });
  }
  std::optional<SpellCheckingType> spellCheckingType() const override {
    return ask("spellCheckingType", [](const HostTextField& f) { return f.spellCheckingType(); });
  }
  std::optional<AutocapitalizationType> autocapitalizationType() const override {
    return ask("autocapitalizationType",
               [](const HostTextField& f) { return f.autocapitalizationType(); });
  }
  std::optional<bool> enablesReturnKeyAutomatically() const override {
    return ask("enablesReturnKeyAutomatically",
               [](const HostTextField& f) { return f.enablesReturnKeyAutomatically(); });
  }
  std::optional<bool> isSecureTextEntry() const override {
    return ask("isSecureTextEntry", [](const HostTextField& f) { return f.isSecureTextEntry(); });
  }
  void insertText(std::string_view text) override {
    // The locked pointer lives until the end of the statement, so the field cannot be destroyed
    // halfway through the edit.
    if (auto f = connected("insertText")) f->insertText(text);
  }
  void deleteBackward() override {
    if (auto f = connected("deleteBackward")) f->deleteBackward();
  }
  void adjustTextPosition(int64_t byCharacterOffset) override {
    if (auto f = connected("adjustTextPosition")) f->adjustTextPosition(byCharacterOffset);
  }

 private:
  // Checks the thread before looking at the field, so a call from the wrong thread aborts even
  // when nothing is connected. The member name goes into the message to show which call it was.
  std::shared_ptr<HostTextField> connected(const char* member) const {
    if (!dispatch::RunLoop::isMainThread()) {
      std::fprintf(stderr, "TextDocumentProxy::%s called off the main thread\n", member);
      std::abort();
    }
    return field.lock();
  }
  // The result type is that of the read itself, which must be constructible from nullopt for the
  // case without a field.
  template <typename Read>
  auto ask(const char* member, Read read) const -> decltype(read(std::declval<HostTextField&>())) {
    if (auto f = connected(member)) return read(*f);
    return std::nullopt;
  }
};

InputViewController::InputViewController() : proxy_(std::make_shared<ForwardingDocumentProxy>()) {}

InputViewController::~InputViewController() = default;

std::shared_ptr<TextDocumentProxy> InputViewController::textDocumentProxy() const { return proxy_; }

void InputViewController::advanceToNextInputMode() {
  // Counts the request even when no field is connected to act on it.
  ++advanceCount_;
  if (connection_.field) connection_.field->advanceInputMode();
}

// Stores the call instead of showing a list. The event is copied because the pointer is just
// borrowed for the call; when it is null, the record's event keeps its default.
void InputViewController::handleInputModeList(ui::View& from, const ui::Event* with) {
  InputModeListCall call;
  call.view = from.sharedView();
  if (with) call.event = *with;
  inputModeListCalls_.push_back(std::move(call));
}

void InputViewController::requestSupplementaryLexicon(
    std::function<void(const Lexicon&)> completion) {
  if (!completion) return;
  // Copied at request time, so a later disconnect() or connect() does not change the loader for
  // this request. The queued task does not refer to the controller either and can outlive it.
  auto load = connection_.lexicon;
  dispatch::RunLoop::main().async([load = std::move(load), completion = std::move(completion)] {
    // Loading also happens in the queued task, not in the caller. Without a loader the completion
    // still runs, with an empty lexicon.
    completion(load ? load() : Lexicon{});
  });
}

// Null when the current view is not an InputView.
std::shared_ptr<InputView> InputViewController::inputView() {
  return std::dynamic_pointer_cast<InputView>(view());
}

void InputViewController::loadView() { setView(std::make_shared<InputView>()); }

void InputViewController::connect(HostConnection connection) {
  connection_ = std::move(connection);
  // Reads from the stored connection, since the parameter has been moved from by now.
  proxy_->field = connection_.field;
}

// Releases the controller's hold on the field as well as the proxy's link. Proxies already handed
// out stay usable and answer as unconnected.
void InputViewController::disconnect() {
  connection_ = {};
  proxy_->field.reset();
}

}  // namespace platform::host
