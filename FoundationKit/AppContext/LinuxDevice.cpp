/*
 * Each fact is read afresh from its source on every call; only the namespace and the paths are
 * kept. Text from files and from uname passes through trimmed(), and a source that fails leads to
 * a fallback: os-release gives way to uname, uname to "Linux", and the machine id and host name to
 * an empty result.
 */
#include "FoundationKit/AppContext/LinuxDevice.h"

#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>

namespace foundationkit {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string trimmed(std::string text, bool (*drop)(unsigned char)) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && drop(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && drop(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool isSpaceOrControl(unsigned char c) { return std::isspace(c) || isControl(c); }

// A fixed-size character field of the system-information record.
std::string field(const char* bytes, size_t size) {
  return std::string(bytes, ::strnlen(bytes, size));
}

// os-release lines are KEY=VALUE with shell-style quoting.
std::string unquoted(const std::string& raw) {
  if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front())
    return raw;
  std::string out;
  for (size_t i = 1; i + 1 < raw.size(); ++i) {
    // In double quotes a backslash gives way to the character after it, so "a\"b" becomes a"b. The
    // bound keeps the index off the closing quote: a backslash right before that is copied as it
    // stands.
    if (raw.front() == '"' && raw[i] == '\\' && i + 2 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

std::optional<std::map<std::string, std::string>> readOsRelease(
    const std::vector<std::filesystem::path>& candidates) {
  for (const auto& path : candidates) {
    std::ifstream in(path);
    if (!in) continue;
    std::map<std::string, std::string> fields;
    for (std::string line; std::getline(in, line);) {
      auto eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      // The first = splits, so a value may contain more of them, and a repeated key keeps its last
      // value. Trimming comes first because unquoted() needs the closing quote as the last
      // character; a carriage return after it would leave the quotes in place.
      fields[line.substr(0, eq)] = unquoted(trimmed(line.substr(eq + 1), isSpaceOrControl));
    }
    // A file that opens ends the search even when it lacks the wanted keys; the caller then turns
    // to uname, not to the next candidate.
    return fields;
  }
  return std::nullopt;
}

}  // namespace

LinuxDevice::LinuxDevice(Uuid vendorNamespace) : LinuxDevice(vendorNamespace, Paths()) {}

LinuxDevice::LinuxDevice(Uuid vendorNamespace, Paths paths)
    : vendorNamespace_(vendorNamespace), paths_(std::move(paths)) {}

std::optional<Uuid> LinuxDevice::identifierForVendor() const {
  std::ifstream in(paths_.machineId);
  std::string machineId;
  if (!in || !std::getline(in, machineId)) return std::nullopt;
  machineId = trimmed(machineId, isSpaceOrControl);
  if (machineId.empty()) return std::nullopt;
  return Uuid::nameBased(vendorNamespace_, machineId);
}

std::string LinuxDevice::modelName() const {
  utsname info{};
  if (paths_.uname(&info) != 0) return "Linux";
  // The field need not end in NUL: read no further than its size.
  const std::string machine = field(info.machine, sizeof info.machine);
  for (char c : machine) {
    if (static_cast<unsigned char>(c) >= 0x80) return "Linux";
  }
  return trimmed(machine, isControl);
}

std::string LinuxDevice::operatingSystemName() const {
  if (auto fields = readOsRelease(paths_.osRelease)) {
    auto name = fields->find("NAME");
    auto version = fields->find("VERSION_ID");
    // Exactly one blank between the two, whatever the quotes held.
    if (name != fields->end() && version != fields->end())
      return trimmed(name->second, isSpaceOrControl) + " " +
             trimmed(version->second, isSpaceOrControl);
  }
  utsname info{};
  if (paths_.uname(&info) != 0) return "Linux";
  return trimmed(field(info.sysname, sizeof info.sysname), isSpaceOrControl) + " " +
         trimmed(field(info.release, sizeof info.release), isSpaceOrControl);
}

std::string LinuxDevice::name() const {
  // The last byte is not offered to gethostname and stays zero, so the text is terminated in any
  // case.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace foundationkit
