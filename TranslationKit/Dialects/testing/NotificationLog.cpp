/*
 * Copies each matching notification into `posts` from an observer that is added on construction
 * and removed on destruction.
 */
#include "TranslationKit/Dialects/testing/NotificationLog.h"

#include <any>

namespace translationkit::testing {

using platform::dispatch::NotificationCenter;

NotificationLog::NotificationLog(std::string name) {
  // The callback holds `this`, so the log must stay at one address until its observer is removed.
  token_ = NotificationCenter::defaultCenter()->addObserver(
      std::move(name), nullptr, [this](const platform::dispatch::Notification& notification) {
        Post post{notification.sender, {}};
        // A value of another type, even a string literal, makes any_cast throw std::bad_any_cast.
        for (const auto& [key, value] : notification.userInfo)
          post.userInfo[key] = std::any_cast<std::string>(value);
        posts.push_back(std::move(post));
      });
}

NotificationLog::~NotificationLog() { NotificationCenter::defaultCenter()->removeObserver(token_); }

std::vector<std::map<std::string, std::string>> NotificationLog::userInfos() const {
  std::vector<std::map<std::string, std::string>> out;
  for (const Post& post : posts) out.push_back(post.userInfo);
  return out;
}

}  // namespace translationkit::testing
