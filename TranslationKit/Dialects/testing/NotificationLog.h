#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dispatch/NotificationCenter.h"

namespace translationkit::testing {

// Records every notification of one name posted on the default centre while
// it lives: the sender and the user info, whose values must all be texts.
class NotificationLog {
 public:
  struct Post {
    const void* sender;
    std::map<std::string, std::string> userInfo;
    friend bool operator==(const Post&, const Post&) = default;
  };

  explicit NotificationLog(std::string name);
  ~NotificationLog();
  NotificationLog(const NotificationLog&) = delete;
  NotificationLog& operator=(const NotificationLog&) = delete;

  std::vector<Post> posts;
  // Only the user infos, in order.
  std::vector<std::map<std::string, std::string>> userInfos() const;

 private:
  platform::dispatch::NotificationCenter::Token token_;
};

}  // namespace translationkit::testing
