#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// HTTP header fields in the order they were first set. Names compare without
// regard to ASCII case; setting a name that is already there replaces its
// value and keeps the name as first written.
class HeaderFields {
 public:
  using Field = std::pair<std::string, std::string>;

  HeaderFields() = default;
  HeaderFields(std::initializer_list<Field> fields);

  void set(std::string_view name, std::string value);
  // Adds a value to a name that may already have one, joined with ", " as
  // HTTP allows for repeated fields.
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != fields_.end(); }

  size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }

  static bool namesEqual(std::string_view a, std::string_view b);

  friend bool operator==(const HeaderFields&, const HeaderFields&) = default;

 private:
  std::vector<Field>::iterator find(std::string_view name);
  std::vector<Field>::const_iterator find(std::string_view name) const;

  std::vector<Field> fields_;
};

}  // namespace platform::net
