#pragma once

#include <filesystem>

namespace platform::net::testing {

// A certificate authority and the server certificates it signed, made with
// the openssl tool in a folder of the test's own (nothing is committed):
// `server` is valid for localhost and 127.0.0.1, `otherHost` only for a name
// no test connects to, `expired` for localhost and 127.0.0.1 but only
// during two days of 2020.
struct TestCertificates {
  std::filesystem::path caFile;
  std::filesystem::path serverCertificate;
  std::filesystem::path serverKey;
  std::filesystem::path otherHostCertificate;
  std::filesystem::path otherHostKey;
  std::filesystem::path expiredCertificate;
  std::filesystem::path expiredKey;

  // Throws std::runtime_error when openssl fails.
  static TestCertificates create(const std::filesystem::path& folder);
};

}  // namespace platform::net::testing
