#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Keychain/KeychainStatus.h"
#include "platform/keychain/ItemStore.h"

namespace foundationkit {

// Small secrets (bytes, texts or Boolean flags) kept as generic-password
// items, one per account within one service. Every operation is one
// synchronous call into the keychain and throws a `platform::Error` made from
// a `KeychainStatus` when it fails.
//
// The items are files readable by this user only, protected by file
// permissions alone; nothing here logs a secret or an account name.
class Keychain {
 public:
  using Bytes = std::vector<uint8_t>;
  // An item's attributes under the keys of `platform::keychain::attribute`.
  using Attributes = platform::keychain::Attributes;

  Keychain(std::string service, std::optional<std::string> accessGroup, bool synchronizable)
      : service(std::move(service)),
        synchronizable(synchronizable),
        accessGroup(std::move(accessGroup)) {}

  // The service of every item read or written.
  std::string service;
  // When true only synchronised items are created, found, changed or deleted;
  // when false only the others.
  bool synchronizable;
  // When present, only items of this access group; when absent, items of
  // every group are found and new ones go to the empty group.
  std::optional<std::string> accessGroup;

  // The attributes of the account's items (of every account without one);
  // absent when there are none.
  std::optional<std::vector<Attributes>> items(const std::optional<std::string>& account) const;

  // Adds an item; never overwrites (`duplicateItem` when it exists).
  void save(const Bytes& secret, const std::string& account) const;
  void save(std::string_view secret, const std::string& account) const;
  void save(const char* secret, const std::string& account) const {
    save(std::string_view(secret), account);
  }
  void save(bool secret, const std::string& account) const;

  // Replaces the secret of an existing item (`itemNotFound` when none).
  void change(const Bytes& secret, const std::string& account) const;
  void change(std::string_view secret, const std::string& account) const;
  void change(const char* secret, const std::string& account) const {
    change(std::string_view(secret), account);
  }
  void change(bool secret, const std::string& account) const;

  // The stored secret as bytes, as UTF-8 text, or as a Boolean (the JSON
  // value true or false); `unableToDecodeProvidedData` when it is not one.
  template <typename T>
  T secret(const std::string& account) const;

  // Deletes the account's item (`itemNotFound` when none). A trailing
  // underscore because `delete` is taken.
  void delete_(const std::string& account) const;

  // Deletes every generic-password item of our own keychain folder, of every
  // service and group (`itemNotFound` when there were none). Nothing outside
  // that folder is touched.
  static void resetAllGenericPasswords();

 private:
  platform::keychain::Query baseQuery(const std::optional<std::string>& account) const;
  Bytes secretBytes(const std::string& account) const;
};

template <>
Keychain::Bytes Keychain::secret<Keychain::Bytes>(const std::string& account) const;
template <>
std::string Keychain::secret<std::string>(const std::string& account) const;
template <>
bool Keychain::secret<bool>(const std::string& account) const;

}  // namespace foundationkit
