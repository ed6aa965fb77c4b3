// A model file is outside input: whatever the bytes, loading, allocating and
// running must end in a result or an error, never in undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/tflite/Interpreter.h"
#include "platform/tflite/Model.h"

using platform::tflite::Interpreter;
using platform::tflite::Model;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto model = Model::createFromBuffer({reinterpret_cast<const std::byte*>(data), size});
  if (model.isFailure()) {
    if (model.error()->message().empty()) std::abort();
    return 0;
  }
  Interpreter interpreter(model.successValue());
  if (interpreter.allocateTensors().isFailure()) return 0;
  for (size_t i = 0; i < interpreter.inputCount(); ++i) {
    auto* input = interpreter.inputTensor(i);
    const std::vector<std::byte> zeros(input->byteSize());
    if (input->copyFromBuffer(zeros).isFailure()) std::abort();
  }
  (void)interpreter.invoke();
  unsigned char sum = 0;
  for (size_t o = 0; o < interpreter.outputCount(); ++o)
    for (std::byte b : interpreter.outputTensor(o)->data()) sum ^= static_cast<unsigned char>(b);
  volatile unsigned char sink = sum;
  (void)sink;
  return 0;
}
