/*
 * Stores and reads secrets through the platform's item store. Texts and flags are first turned
 * into bytes, so one add and one update path serve all kinds, and reading goes the other way from
 * secretBytes. Each instance method builds its search from baseQuery, so saving, finding, changing
 * and deleting agree on what belongs to this keychain. A status other than success ends as a
 * thrown KeychainStatus.
 */
#include "FoundationKit/Keychain/Keychain.h"

#include <nlohmann/json.hpp>

#include "platform/text/Utf8.h"

namespace foundationkit {
namespace {

namespace kc = platform::keychain;

[[noreturn]] void raise(KeychainStatus status) { throw platform::Error::from(status); }

// Success passes silently; a code that KeychainStatus does not list is thrown as unknown.
void check(kc::Status status) {
  if (auto failure = KeychainStatus::checkStatus(status)) raise(*failure);
}

Keychain::Bytes bytesOf(std::string_view text) {
  // Our texts are UTF-8 already; one that is not cannot be stored as text.
  if (!platform::text::isValidUtf8(text)) raise(KeychainStatus::unableToDecodeProvidedData);
  return Keychain::Bytes(text.begin(), text.end());
}

// The flag is stored as the JSON text true or false, which is what reading a Boolean parses.
Keychain::Bytes bytesOf(bool flag) {
  const std::string json = nlohmann::json(flag).dump();
  return Keychain::Bytes(json.begin(), json.end());
}

}  // namespace

kc::Query Keychain::baseQuery(const std::optional<std::string>& account) const {
  kc::Query query;
  query.itemClass = kc::ItemClass::genericPassword;
  query.account = account;
  query.service = service;
  query.synchronizable = synchronizable;
  // Readable while locked, once unlocked after start; searches carry it
  // too, so items stored with another class are not ours.
  query.accessible = kc::Accessibility::afterFirstUnlock;
  query.accessGroup = accessGroup;
  return query;
}

std::optional<std::vector<Keychain::Attributes>> Keychain::items(
    const std::optional<std::string>& account) const {
  std::vector<kc::Match> matches;
  // Asks for attributes but not for the data, so listing does not request any secret.
  kc::Status status = kc::ItemStore::standard().copyMatching(
      baseQuery(account), {.returnAttributes = true, .matchLimit = kc::MatchLimit::all}, matches);
  // Must come before check, which would throw: finding nothing is an answer here, not an error.
  if (status == kc::status::itemNotFound) return std::nullopt;
  check(status);
  std::vector<Attributes> out;
  for (auto& match : matches)
    if (match.attributes) out.push_back(std::move(*match.attributes));
  return out;
}

void Keychain::save(const Bytes& secret, const std::string& account) const {
  check(kc::ItemStore::standard().add(baseQuery(account), secret));
}

void Keychain::save(std::string_view secret, const std::string& account) const {
  save(bytesOf(secret), account);
}

// In C++ a pointer converts to bool before it converts to a string_view. Without the const char*
// overload in the header, a string literal would end up here and be stored as true.
void Keychain::save(bool secret, const std::string& account) const {
  save(bytesOf(secret), account);
}

void Keychain::change(const Bytes& secret, const std::string& account) const {
  check(kc::ItemStore::standard().update(baseQuery(account), secret));
}

void Keychain::change(std::string_view secret, const std::string& account) const {
  change(bytesOf(secret), account);
}

void Keychain::change(bool secret, const std::string& account) const {
  change(bytesOf(secret), account);
}

Keychain::Bytes Keychain::secretBytes(const std::string& account) const {
  std::vector<kc::Match> matches;
  kc::Status status =
      kc::ItemStore::standard().copyMatching(baseQuery(account), {.returnData = true}, matches);
  check(status);
  // A successful search without data has no status of its own, so it is reported as unknown
  // instead of reading an absent value.
  if (matches.empty() || !matches.front().data) raise(KeychainStatus::unknown);
  return std::move(*matches.front().data);
}

template <>
Keychain::Bytes Keychain::secret<Keychain::Bytes>(const std::string& account) const {
  return secretBytes(account);
}

template <>
std::string Keychain::secret<std::string>(const std::string& account) const {
  Bytes bytes = secretBytes(account);
  std::string text(bytes.begin(), bytes.end());
  // The check is needed on reading too, because the bytes overload of save stores anything.
  if (!platform::text::isValidUtf8(text)) raise(KeychainStatus::unableToDecodeProvidedData);
  return text;
}

template <>
bool Keychain::secret<bool>(const std::string& account) const {
  Bytes bytes = secretBytes(account);
  // With exceptions turned off, malformed text gives a discarded value, which is not a Boolean.
  // Text such as "hello" and valid JSON such as 1 therefore fail the same way.
  auto value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!value.is_boolean()) raise(KeychainStatus::unableToDecodeProvidedData);
  return value.get<bool>();
}

void Keychain::delete_(const std::string& account) const {
  check(kc::ItemStore::standard().remove(baseQuery(account)));
}

void Keychain::resetAllGenericPasswords() {
  // Does not start from baseQuery: its service, group and other fields would narrow the deletion
  // to one keychain's items.
  kc::Query query;
  query.itemClass = kc::ItemClass::genericPassword;
  check(kc::ItemStore::standard().remove(query));
}

}  // namespace foundationkit
