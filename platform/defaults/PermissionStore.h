#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/dispatch/SerialQueue.h"

namespace platform::defaults {

// The user permissions a phone OS asks for with a prompt. Linux has no such
// prompt, so the answers live in the standard defaults suite: once given, an
// answer is kept, in this process and the next.
enum class Permission { microphone, speechRecognition };
enum class PermissionAnswer { granted, denied, restricted };

std::string_view toString(PermissionAnswer answer);
std::optional<PermissionAnswer> permissionAnswerFromString(std::string_view text);

class PermissionStore {
 public:
  // Asked for an unanswered permission; its answer is stored. The default
  // grants (starting the program is the user's consent) unless a preset
  // says otherwise.
  using PromptHook = std::function<PermissionAnswer(Permission)>;

  static PermissionStore& shared();

  // The stored answer; none while the permission was never answered.
  std::optional<PermissionAnswer> answer(Permission permission) const;
  // The stored answer, or the prompt's, which is stored first. The handler
  // runs on the store's own serial queue: never inline, never on main.
  void request(Permission permission, std::function<void(PermissionAnswer)> handler);

  // Null puts the default prompt back.
  void setPromptHook(PromptHook hook);
  // What the default prompt answers in place of granted; none to grant.
  void setPreset(Permission permission, std::optional<PermissionAnswer> answer);

 private:
  PermissionStore();
  PermissionAnswer ask(Permission permission);

  mutable std::mutex mutex_;
  PromptHook hook_;
  std::optional<PermissionAnswer> microphonePreset_;
  std::optional<PermissionAnswer> recognitionPreset_;
  std::unique_ptr<dispatch::SerialQueue> queue_;
};

}  // namespace platform::defaults
