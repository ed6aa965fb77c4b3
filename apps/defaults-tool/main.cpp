// defaults-tool: reads and writes user-defaults suites from the shell.
//
//   defaults-tool [--bundle ID] get  <suite> <key>
//   defaults-tool [--bundle ID] set  <suite> <key> <value>
//   defaults-tool [--bundle ID] incr <suite> <key> [by]
//   defaults-tool [--bundle ID] dump <suite>
//
// <suite> is a suite name ("group.…" or another safe name) or "-" for the
// standard suite of the bundle given with --bundle. A value is read as true,
// false, an integer, a double (with '.', an exponent, inf or nan) or else as
// text; a prefix forces the kind: "string:", "int:", "double:", "date:"
// (seconds since 1970) or "data:" (hex digits).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/Suite.h"

namespace {

using platform::defaults::Data;
using platform::defaults::Date;
using platform::defaults::Suite;
using platform::defaults::Value;

int usage() {
  std::fputs(
      "usage: defaults-tool [--bundle ID] get|set|incr|dump <suite> [key] [value]\n"
      "       <suite>: a suite name, or - for the bundle's standard suite\n",
      stderr);
  return 2;
}

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Data> parseHex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  Data data;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    data.push_back(static_cast<uint8_t>(value));
  }
  return data;
}

std::optional<Value> parseValue(std::string_view text) {
  auto strip = [&](std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
  };
  if (strip("string:")) return Value(std::string(text));
  if (strip("int:")) {
    if (auto n = parseNumber<int64_t>(text)) return Value(*n);
    return std::nullopt;
  }
  if (strip("double:")) {
    if (auto d = parseNumber<double>(text)) return Value(*d);
    return std::nullopt;
  }
  if (strip("date:")) {
    if (auto d = parseNumber<double>(text)) return Value(Date{*d});
    return std::nullopt;
  }
  if (strip("data:")) {
    if (auto data = parseHex(text)) return Value(*data);
    return std::nullopt;
  }
  if (text == "true") return Value(true);
  if (text == "false") return Value(false);
  if (auto n = parseNumber<int64_t>(text)) return Value(*n);
  if (auto d = parseNumber<double>(text)) return Value(*d);
  return Value(std::string(text));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--bundle") {
    if (!platform::files::setBundleIdentifier(args[1])) {
      std::fprintf(stderr, "defaults-tool: unsafe bundle identifier\n");
      return 2;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) return usage();
  std::string_view command = args[0];
  std::string_view suiteName = args[1];
  auto suite = suiteName == "-" ? Suite::open() : Suite::open(suiteName);
  if (!suite) {
    std::fprintf(stderr, "defaults-tool: cannot open suite %.*s\n",
                 static_cast<int>(suiteName.size()), suiteName.data());
    return 1;
  }

  if (command == "get" && args.size() == 3) {
    auto value = suite->object(args[2]);
    if (!value) return 1;
    std::printf("%s\n", value->description().c_str());
    return 0;
  }
  if (command == "set" && args.size() == 4) {
    auto value = parseValue(args[3]);
    if (!value) {
      std::fprintf(stderr, "defaults-tool: bad value\n");
      return 2;
    }
    return suite->set(args[2], *value) ? 0 : 1;
  }
  if (command == "incr" && (args.size() == 3 || args.size() == 4)) {
    auto by = args.size() == 4 ? parseNumber<int64_t>(args[3]) : std::optional<int64_t>(1);
    if (!by) return usage();
    auto result = suite->increment(args[2], *by);
    if (!result) return 1;
    std::printf("%lld\n", static_cast<long long>(*result));
    return 0;
  }
  if (command == "dump" && args.size() == 2) {
    for (const auto& [key, value] : suite->dictionaryRepresentation())
      std::printf("%s = %s\n", Value(key).description().c_str(), value.description().c_str());
    return 0;
  }
  return usage();
}
