#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::net {

// HTTP header fields in the order they were first set. Names compare without
// regard to ASCII case; setting a name that is already there replaces its
// value and keeps the name as first written. Finding, setting and adding a
// name take constant time on average, so that an answer with thousands of
// fields costs no more per field than one with ten.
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
  bool contains(std::string_view name) const { return positions_.contains(name); }

  size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }

  static bool namesEqual(std::string_view a, std::string_view b);
  // The name and value of one header line as it arrives (line end and the
  // blanks around the value dropped); absent for a line that holds no
  // field.
  static std::optional<std::pair<std::string_view, std::string_view>> parseLine(
      std::string_view line);

  friend bool operator==(const HeaderFields& a, const HeaderFields& b) {
    return a.fields_ == b.fields_;
  }

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return namesEqual(a, b); }
  };

  std::vector<Field> fields_;
  // Each name's place in `fields_`.
  std::unordered_map<std::string, size_t, NameHash, NameEqual> positions_;
};

}  // namespace platform::net
