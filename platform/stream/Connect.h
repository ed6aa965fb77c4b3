#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/stream/Stream.h"

namespace platform::stream {

struct ConnectOptions {
  // Authorities added to the system's.
  std::optional<std::filesystem::path> caFile;
  double connectTimeoutSeconds = 30;
};

// A stream pair to `host`:`port`, TLS with the peer and host name always
// checked, or plain, which only loopback hosts get. The connection (name
// resolution, TCP, TLS handshake) is made on a worker thread, so nothing has
// reached the server when this returns; its end is reported as
// openCompleted (then hasSpaceAvailable on the output) or errorOccurred.
// Events come on the main run loop.
std::optional<StreamPair> connectToHost(const std::string& host, int64_t port, bool useTls,
                                        const ConnectOptions& options = {});

}  // namespace platform::stream
