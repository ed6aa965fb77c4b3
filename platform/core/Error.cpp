/*
 * Builds errors whose message is also kept in the user info, and looks up user-info entries by
 * key, either as stored or as one expected type.
 */
#include "platform/core/Error.h"

namespace platform {

// The what() text is built from the members, not the moved-from parameters, so domain, code and
// message must stay declared before it.
Error::Error(std::string domain, int64_t code, std::string message, UserInfo userInfo)
    : domain_(std::move(domain)),
      code_(code),
      message_(std::move(message)),
      what_(domain_ + " " + std::to_string(code_) + ": " + message_),
      userInfo_(std::move(userInfo)) {
  // Overwrites any description the caller put in the user info, so the entry agrees with the
  // message.
  userInfo_.insert_or_assign(std::string(localizedDescriptionKey), message_);
}

Error Error::text(std::string message) {
  // The platform gives a bare text thrown as an error the code 1.
  return Error(std::string(textDomain), 1, std::move(message));
}

const Error::UserInfoValue* Error::userInfoValue(std::string_view key) const {
  auto it = userInfo_.find(std::string(key));
  return it == userInfo_.end() ? nullptr : &it->second;
}

// Null means either no such key or a value of another type; the integer and bytes lookups work the
// same way.
const std::string* Error::userInfoText(std::string_view key) const {
  const UserInfoValue* value = userInfoValue(key);
  return value ? std::get_if<std::string>(value) : nullptr;
}

const int64_t* Error::userInfoInteger(std::string_view key) const {
  const UserInfoValue* value = userInfoValue(key);
  return value ? std::get_if<int64_t>(value) : nullptr;
}

const Error::Bytes* Error::userInfoBytes(std::string_view key) const {
  const UserInfoValue* value = userInfoValue(key);
  return value ? std::get_if<Bytes>(value) : nullptr;
}

}  // namespace platform
