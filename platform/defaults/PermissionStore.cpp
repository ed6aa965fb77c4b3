/*
 * Answers permission requests from the default suite and fills in missing answers from a prompt
 * hook, a preset or the granting default. request runs on a serial queue: it reads the stored
 * answer, asks only if there is none, saves the result and then calls the handler. Because
 * requests run one after another, a second one finds what the first saved. answer reads the suite
 * on the calling thread, while mutex_ guards just the hook and the presets.
 */
#include "platform/defaults/PermissionStore.h"

#include <string>
#include <utility>

#include "platform/defaults/Suite.h"

namespace platform::defaults {

namespace {

std::string keyOf(Permission permission) {
  return permission == Permission::microphone ? "StiloraPermission.microphone"
                                              : "StiloraPermission.speechRecognition";
}

}  // namespace

// These words are also the stored form, so changing one makes answers saved under the old word
// unreadable.
std::string_view toString(PermissionAnswer answer) {
  switch (answer) {
    case PermissionAnswer::granted:
      return "granted";
    case PermissionAnswer::denied:
      return "denied";
    case PermissionAnswer::restricted:
      return "restricted";
  }
  return "denied";
}

std::optional<PermissionAnswer> permissionAnswerFromString(std::string_view text) {
  for (PermissionAnswer answer :
       {PermissionAnswer::granted, PermissionAnswer::denied, PermissionAnswer::restricted}) {
    if (toString(answer) == text) return answer;
  }
  // Unknown stored text counts as unanswered, so request asks again and overwrites it.
  return std::nullopt;
}

PermissionStore& PermissionStore::shared() {
  // Never deleted, so the raw this captured by queued work stays valid until the process ends.
  static PermissionStore* store = new PermissionStore();
  return *store;
}

PermissionStore::PermissionStore()
    : queue_(std::make_unique<dispatch::SerialQueue>("org.stilora.permissions")) {}

std::optional<PermissionAnswer> PermissionStore::answer(Permission permission) const {
  std::unique_ptr<Suite> suite = Suite::open();
  if (!suite) return std::nullopt;
  const std::optional<std::string> text = suite->stringValue(keyOf(permission));
  if (!text) return std::nullopt;
  std::optional<PermissionAnswer> stored = permissionAnswerFromString(*text);
  // The microphone knows no restriction.
  if (stored == PermissionAnswer::restricted && permission == Permission::microphone) {
    return PermissionAnswer::denied;
  }
  return stored;
}

void PermissionStore::request(Permission permission,
                              std::function<void(PermissionAnswer)> handler) {
  queue_->async([this, permission, handler = std::move(handler)] {
    std::optional<PermissionAnswer> stored = answer(permission);
    if (!stored) {
      PermissionAnswer given = ask(permission);
      // The same mapping as in answer, applied before saving, so this handler and later reads
      // agree: a hook's restricted for the microphone is stored as "denied".
      if (given == PermissionAnswer::restricted && permission == Permission::microphone) {
        given = PermissionAnswer::denied;
      }
      // If the suite cannot be opened, the handler still gets its answer, but nothing is saved and
      // the next request starts over.
      if (std::unique_ptr<Suite> suite = Suite::open()) {
        suite->set(keyOf(permission), std::string(toString(given)));
      }
      stored = given;
    }
    if (handler) handler(*stored);
  });
}

PermissionAnswer PermissionStore::ask(Permission permission) {
  PromptHook hook;
  std::optional<PermissionAnswer> preset;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called after it is released, so a hook may call setPromptHook or
    // setPreset without deadlock, and a slow prompt does not block them.
    hook = hook_;
    preset = permission == Permission::microphone ? microphonePreset_ : recognitionPreset_;
  }
  // An installed hook takes precedence; the preset counts only without one.
  if (hook) return hook(permission);
  return preset.value_or(PermissionAnswer::granted);
}

void PermissionStore::setPromptHook(PromptHook hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void PermissionStore::setPreset(Permission permission, std::optional<PermissionAnswer> answer) {
  std::lock_guard lock(mutex_);
  (permission == Permission::microphone ? microphonePreset_ : recognitionPreset_) = answer;
}

}  // namespace platform::defaults
