// Reads arbitrary bytes as an object store's model file (the schema record
// every store keeps, so outside input once the file is touched): a model
// that reads must validate or fail cleanly, and one that is written back
// must read again into an equal model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/objectstore/Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::objectstore::Model;
  auto model = Model::fromJson(std::string_view(reinterpret_cast<const char*>(data), size)).value();
  if (!model) return 0;
  (void)(*model)->validate();
  const std::string written = (*model)->toJson();
  auto again = Model::fromJson(written).value();
  if (!again || (*again)->toJson() != written) std::abort();
  (void)(*model)->copy();
  return 0;
}
