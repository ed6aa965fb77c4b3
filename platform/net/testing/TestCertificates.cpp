/*
 * Drives the openssl command line to fill a folder with a throwaway authority and three server
 * certificates with their keys. The authority comes first, because the later certificates are
 * signed with its key. Two of them come straight from `openssl req`; the expired one goes through
 * a signing request and `openssl ca`, which needs a configuration and a small database on disk. A
 * command that fails throws, which ends the sequence.
 */
#include "platform/net/testing/TestCertificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace platform::net::testing {
namespace {

void run(const std::string& command) {
  // The tool's output is dropped, so the exception carries the command, which can be run again by
  // hand.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("openssl failed: " + command);
}

// Keeps spaces in a path from splitting the shell command. The path must not contain a single
// quote.
std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  out += path.string();
  out += '\'';
  return out;
}

// -nodes leaves the keys unencrypted, so no command stops to ask for a passphrase.
constexpr const char* kKeyOptions = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

}  // namespace

TestCertificates TestCertificates::create(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  TestCertificates out{folder / "ca.pem",         folder / "server.pem",     folder / "server.key",
                       folder / "other-host.pem", folder / "other-host.key", folder / "expired.pem",
                       folder / "expired.key"};
  // Needed only for signing here, so it stays in the folder and is not part of the result.
  const std::filesystem::path caKey = folder / "ca.key";
  run(std::string("openssl req -x509 ") + kKeyOptions + " -days 2 -subj '/CN=Stilora Test CA'" +
      " -addext basicConstraints=critical,CA:TRUE" +
      " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " + quoted(caKey) + " -out " +
      quoted(out.caFile));
  // With -CA and -CAkey, `req -x509` issues a certificate signed by the authority instead of a
  // self-signed one.
  auto issue = [&](const std::filesystem::path& cert, const std::filesystem::path& key,
                   const std::string& commonName, const std::string& altNames) {
    run("openssl req -x509 -CA " + quoted(out.caFile) + " -CAkey " + quoted(caKey) + " " +
        kKeyOptions + " -days 2 -subj '/CN=" + commonName + "'" +
        " -addext 'subjectAltName=" + altNames + "' -addext basicConstraints=CA:FALSE -keyout " +
        quoted(key) + " -out " + quoted(cert));
  };
  issue(out.serverCertificate, out.serverKey, "localhost", "DNS:localhost,IP:127.0.0.1");
  issue(out.otherHostCertificate, out.otherHostKey, "other.invalid", "DNS:other.invalid");

  // Only `openssl ca` signs for a period in the past; it wants a database.
  const std::filesystem::path database = folder / "ca-database";
  std::filesystem::create_directories(database);
  { std::ofstream(database / "index.txt"); }
  // The stream is a temporary, so the file is closed before openssl reads it. `copy_extensions`
  // carries the request's subjectAltName into the certificate.
  std::ofstream(folder / "ca.cnf")
      << "[ca]\ndefault_ca = test\n"
      << "[test]\ndatabase = " << (database / "index.txt").string()
      << "\nnew_certs_dir = " << database.string()
      << "\nserial = " << (database / "serial").string() << "\ndefault_md = sha256\npolicy = any\n"
      << "copy_extensions = copy\n[any]\ncommonName = supplied\n";
  std::ofstream(database / "serial") << "1000\n";
  const std::filesystem::path request = folder / "expired.csr";
  run(std::string("openssl req -new ") + kKeyOptions +
      " -subj '/CN=localhost' -addext 'subjectAltName=DNS:localhost,IP:127.0.0.1' -keyout " +
      quoted(out.expiredKey) + " -out " + quoted(request));
  // -batch signs without asking for confirmation.
  run("openssl ca -batch -notext -config " + quoted(folder / "ca.cnf") + " -cert " +
      quoted(out.caFile) + " -keyfile " + quoted(caKey) +
      " -startdate 20200101000000Z -enddate 20200103000000Z -in " + quoted(request) + " -out " +
      quoted(out.expiredCertificate));
  return out;
}

}  // namespace platform::net::testing
