#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The keychain: small secrets kept as items in files of our own folder,
// `<data root>/keychain/` (mode 0700), one file per item (mode 0600).
//
// The items are protected by file permissions only: there is no key built
// into the program and no obfuscation, and nothing here ever logs an item's
// value or account. No desktop keyring is used or touched.
//
// Calls answer with the numeric status codes of the phone's keychain (0 for
// success), so that callers can map them as they would there.
namespace platform::keychain {

using Bytes = std::vector<uint8_t>;
using Status = int32_t;

namespace status {
inline constexpr Status success = 0;
inline constexpr Status ioError = -36;
inline constexpr Status parameterError = -50;
inline constexpr Status notAvailable = -25291;
inline constexpr Status duplicateItem = -25299;
inline constexpr Status itemNotFound = -25300;
inline constexpr Status decodeError = -26275;
}  // namespace status

enum class ItemClass { genericPassword };
std::string_view toString(ItemClass itemClass);
std::optional<ItemClass> itemClassFromString(std::string_view text);

// When an item may be read. Nothing here locks, so the class only selects
// items: a query that names one finds only items stored with it.
enum class Accessibility { whenUnlocked, afterFirstUnlock };
std::string_view toString(Accessibility accessibility);
std::optional<Accessibility> accessibilityFromString(std::string_view text);

// Selects items. An item's identity is its class, service, account, access
// group and synchronisation flag.
struct Query {
  ItemClass itemClass = ItemClass::genericPassword;
  // Absent matches every service (an add stores "").
  std::optional<std::string> service;
  // Absent matches every account (an add stores "").
  std::optional<std::string> account;
  // Absent matches every group (an add stores the empty group).
  std::optional<std::string> accessGroup;
  // True selects only synchronised items, false only the others.
  bool synchronizable = false;
  // Absent matches every class (an add stores `whenUnlocked`).
  std::optional<Accessibility> accessible;

  friend bool operator==(const Query&, const Query&) = default;
};

enum class MatchLimit { one, all };

// Keys of the attribute records that `copyMatching` gives back.
namespace attribute {
inline constexpr std::string_view itemClass = "class";
inline constexpr std::string_view service = "service";
inline constexpr std::string_view account = "account";
inline constexpr std::string_view accessGroup = "accessGroup";
inline constexpr std::string_view synchronizable = "synchronizable";
inline constexpr std::string_view accessible = "accessible";
// Seconds since 1970-01-01 UTC.
inline constexpr std::string_view creationDate = "creationDate";
inline constexpr std::string_view modificationDate = "modificationDate";
}  // namespace attribute

using AttributeValue = std::variant<std::string, bool, double>;
using Attributes = std::map<std::string, AttributeValue, std::less<>>;

struct CopyRequest {
  bool returnData = false;
  bool returnAttributes = false;
  MatchLimit matchLimit = MatchLimit::one;
};

// One matched item: its value and its attributes, each when asked for.
struct Match {
  std::optional<Bytes> data;
  std::optional<Attributes> attributes;
};

class ItemStore {
 public:
  // Items in `folder`, which is made (mode 0700) when missing.
  explicit ItemStore(std::filesystem::path folder);
  // `<data root>/keychain/`, the data root as `platform::files` reads it now.
  static ItemStore standard();

  const std::filesystem::path& folder() const { return folder_; }

  // Stores a new item; `duplicateItem` when one with the same identity
  // exists (it is left as it is).
  Status add(const Query& query, const Bytes& value);
  // Replaces the value of every matching item; `itemNotFound` for none.
  Status update(const Query& query, const Bytes& value);
  // The matching items, oldest first (one at most for `MatchLimit::one`);
  // `itemNotFound` for none.
  Status copyMatching(const Query& query, const CopyRequest& request, std::vector<Match>& out);
  // Deletes every matching item; `itemNotFound` for none.
  Status remove(const Query& query);

 private:
  std::filesystem::path folder_;
};

}  // namespace platform::keychain
