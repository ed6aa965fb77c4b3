#include "platform/net/HeaderFields.h"

#include <algorithm>

namespace platform::net {
namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

HeaderFields::HeaderFields(std::initializer_list<Field> fields) {
  for (const Field& field : fields) set(field.first, field.second);
}

bool HeaderFields::namesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::vector<HeaderFields::Field>::iterator HeaderFields::find(std::string_view name) {
  return std::find_if(fields_.begin(), fields_.end(),
                      [&](const Field& field) { return namesEqual(field.first, name); });
}

std::vector<HeaderFields::Field>::const_iterator HeaderFields::find(std::string_view name) const {
  return std::find_if(fields_.begin(), fields_.end(),
                      [&](const Field& field) { return namesEqual(field.first, name); });
}

void HeaderFields::set(std::string_view name, std::string value) {
  if (auto it = find(name); it != fields_.end()) {
    it->second = std::move(value);
  } else {
    fields_.emplace_back(std::string(name), std::move(value));
  }
}

void HeaderFields::add(std::string_view name, std::string_view value) {
  if (auto it = find(name); it != fields_.end()) {
    it->second += ", ";
    it->second += value;
  } else {
    fields_.emplace_back(std::string(name), std::string(value));
  }
}

void HeaderFields::remove(std::string_view name) {
  if (auto it = find(name); it != fields_.end()) fields_.erase(it);
}

std::optional<std::string> HeaderFields::value(std::string_view name) const {
  if (auto it = find(name); it != fields_.end()) return it->second;
  return std::nullopt;
}

}  // namespace platform::net
