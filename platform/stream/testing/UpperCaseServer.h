#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform::stream::testing {

// A Python server on 127.0.0.1 for one connection (TLS when given a
// certificate and key, plain for "-"): it answers what it reads in upper
// case once the bytes end in "quit", then closes; bytes ending in "reset"
// make it reset the connection instead. `received()` waits for it
// to end and gives how many application bytes arrived.
class UpperCaseServer {
 public:
  UpperCaseServer(const std::filesystem::path& folder, const std::string& certificate,
                  const std::string& key);
  ~UpperCaseServer();
  UpperCaseServer(const UpperCaseServer&) = delete;
  UpperCaseServer& operator=(const UpperCaseServer&) = delete;

  int port() const { return port_; }
  int received();

 private:
  FILE* pipe_ = nullptr;
  int port_ = 0;
};

}  // namespace platform::stream::testing
