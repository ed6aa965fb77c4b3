#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/net/HeaderFields.h"

namespace platform::net {

// How a session talks. Every session is ephemeral: it keeps no cache, no
// cookies and no credentials on disk. TLS is always verified; nothing here
// can turn that off.
struct SessionConfiguration {
  static constexpr size_t defaultMaximumResponseBytes = size_t{64} << 20;

  static SessionConfiguration ephemeral() { return {}; }
  // A configuration that names the session; the name is only carried, never
  // stored.
  static SessionConfiguration background(std::string identifier) {
    SessionConfiguration configuration;
    configuration.identifier = std::move(identifier);
    return configuration;
  }

  std::optional<std::string> identifier;

  // Sent with every request that does not set the same name itself.
  HeaderFields httpAdditionalHeaders;
  // Certificate authorities trusted besides the system's store, as a PEM
  // file; absent means the system's store alone.
  std::optional<std::filesystem::path> caFile;
  // An answer whose body grows past this many bytes fails.
  size_t maximumResponseBytes = defaultMaximumResponseBytes;
  // How long one transfer may take in all, in seconds, however steadily its
  // bytes move; absent means no limit. The request's own time-out is an
  // idle time.
  std::optional<double> timeoutIntervalForResource;

  friend bool operator==(const SessionConfiguration&, const SessionConfiguration&) = default;
};

}  // namespace platform::net
