/*
 * Wraps libuuid calls that fill or read the 16 raw bytes directly, with text passing through a
 * local buffer of 36 characters and a NUL.
 */
#include "FoundationKit/AppContext/Uuid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace foundationkit {

Uuid Uuid::random() {
  Uuid id;
  uuid_generate_random(id.bytes.data());
  return id;
}

Uuid Uuid::nameBased(const Uuid& space, std::string_view name) {
  Uuid id;
  uuid_generate_sha1(id.bytes.data(), space.bytes.data(), name.data(), name.size());
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  // The length check bounds the copy, which is needed because uuid_parse wants a terminated string
  // and a view may have none.
  if (text.size() != 36) return std::nullopt;
  char buffer[37];
  std::memcpy(buffer, text.data(), 36);
  buffer[36] = '\0';
  Uuid id;
  if (uuid_parse(buffer, id.bytes.data()) != 0) return std::nullopt;
  return id;
}

std::string Uuid::uuidString() const {
  char buffer[37];
  uuid_unparse_upper(bytes.data(), buffer);
  return buffer;
}

}  // namespace foundationkit
