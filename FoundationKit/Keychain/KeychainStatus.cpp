/*
 * Maps keychain codes to their cases and names through one constant table. Looking up a raw value,
 * finding a message and listing the cases all draw on it, so a new case needs its row here as well
 * as its enumerator.
 */
#include "FoundationKit/Keychain/KeychainStatus.h"

#include <array>
#include <utility>

namespace foundationkit {
namespace {

struct Entry {
  KeychainStatus status;
  std::string_view name;
};

// The rows follow the enum's declaration order, which allCases promises. The size must match
// exactly: a surplus row does not compile, and neither does a missing one, as a status has no
// default constructor.
constexpr std::array<Entry, 17> entries{{
    {KeychainStatus::unimplemented, "unimplemented"},
    {KeychainStatus::ioError, "ioError"},
    {KeychainStatus::fileAllreadyOpenWithWeitePermission, "fileAllreadyOpenWithWeitePermission"},
    {KeychainStatus::oneOrMoreParametersNotValid, "oneOrMoreParametersNotValid"},
    {KeychainStatus::failedToAllocateMemory, "failedToAllocateMemory"},
    {KeychainStatus::userCanceledTheOperation, "userCanceledTheOperation"},
    {KeychainStatus::badParameterorInvalidStateForOperaiton,
     "badParameterorInvalidStateForOperaiton"},
    {KeychainStatus::internalComponent, "internalComponent"},
    {KeychainStatus::keychainNotAvailable, "keychainNotAvailable"},
    {KeychainStatus::duplicateItem, "duplicateItem"},
    {KeychainStatus::itemNotFound, "itemNotFound"},
    {KeychainStatus::interactionNotAllowed, "interactionNotAllowed"},
    {KeychainStatus::unableToDecodeProvidedData, "unableToDecodeProvidedData"},
    {KeychainStatus::authFailed, "authFailed"},
    {KeychainStatus::noAccessForItem, "noAccessForItem"},
    {KeychainStatus::weirdSimulatorErrorBackInXcode8, "weirdSimulatorErrorBackInXcode8"},
    {KeychainStatus::unknown, "unknown"},
}};

// Expands the indices 0 to 16 into entries[0].status, entries[1].status and so on.
template <size_t... I>
constexpr auto casesOf(std::index_sequence<I...>) {
  return std::array<KeychainStatus, sizeof...(I)>{entries[I].status...};
}
// Has static storage, so the span from allCases stays valid for the whole program.
constexpr auto cases = casesOf(std::make_index_sequence<entries.size()>());

}  // namespace

std::optional<KeychainStatus> KeychainStatus::fromRawValue(int32_t rawValue) {
  for (const auto& entry : entries)
    if (entry.status.rawValue() == rawValue) return entry.status;
  return std::nullopt;
}

std::optional<KeychainStatus> KeychainStatus::checkStatus(int32_t status) {
  // Zero is tested first; the lookup would not find it and would turn success into unknown.
  if (status == 0) return std::nullopt;
  return fromRawValue(status).value_or(KeychainStatus::unknown);
}

std::string_view KeychainStatus::message() const {
  for (const auto& entry : entries)
    if (entry.status == *this) return entry.name;
  // Reached only for a number cast to Case that has no row.
  return "unknown";
}

std::span<const KeychainStatus> KeychainStatus::allCases() { return cases; }

}  // namespace foundationkit
