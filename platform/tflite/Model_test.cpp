/*
 * Checks that loading accepts one small valid model and refuses damaged variants with the right
 * code and message. smallModel() is the common starting point: mutated() edits its unpacked object
 * form to break one rule in a well-formed file, while other cases alter the packed bytes to upset
 * the identifier or the FlatBuffer structure. The remaining tests cover loading from disk, shape
 * inference and the two operator code fields. Expected messages contain tensor, buffer and
 * operator numbers, so they depend on the order in which smallModel() adds things.
 */
#include "platform/tflite/Model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "platform/tflite/testing/TfLiteTesting.h"

namespace platform::tflite {
namespace {

using namespace platform::tflite::testing;
using Code = TfLiteError::Code;

// x[1,4] -> FULLY_CONNECTED(w[3,4], b[3]) -> h[1,3] -> TANH -> y[1,3]
std::vector<uint8_t> smallModel() {
  // The order of the calls fixes the indices used by the tests: tensors x 0, w 1, b 2, h 3 and y
  // 4; buffers 0 empty, 1 for w and 2 for b; operator codes 0 FULLY_CONNECTED and 1 TANH.
  ModelBuilder b;
  // Row by row, with the bias below, h is x0 + 0.5, x1 - 0.5 and x2 + x3.
  const std::vector<float> weights{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
  const std::vector<float> bias{0.5f, -0.5f, 0};
  int32_t x = b.addTensor(TensorType::float32, {1, 4}, "x");
  int32_t w = b.addConstant({3, 4}, weights, "w");
  int32_t bias_ = b.addConstant({3}, bias, "b");
  int32_t h = b.addTensor(TensorType::float32, {1, 3}, "h");
  int32_t y = b.addTensor(TensorType::float32, {1, 3}, "y");
  b.addOperator(schema::BuiltinOperator::FULLY_CONNECTED, {x, w, bias_}, {h},
                options(schema::FullyConnectedOptionsT{}));
  b.addOperator(schema::BuiltinOperator::TANH, {h}, {y});
  b.setInputs({x});
  b.setOutputs({y});
  b.setDescription("small test model");
  return b.build();
}

// Repacking yields a structurally valid FlatBuffer, so the change gets past the verifier and
// reaches the later stages of Model::check(). Damage to the structure itself has to be done on the
// bytes instead.
std::vector<uint8_t> mutated(const std::function<void(schema::ModelT&)>& change) {
  const auto bytes = smallModel();
  auto model = schema::UnPackModel(bytes.data());
  change(*model);
  return tools::modelbuilder::pack(*model);
}

schema::SubGraphT& graph(schema::ModelT& m) { return *m.subgraphs[0]; }

// Each byte is widened to uint32_t before the shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign bit. The caller must make sure that four bytes follow at.
uint32_t readLe32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// Lowest byte first, as FlatBuffers stores numbers: 0x7ffffff0 is written as f0 ff ff 7f.
void writeLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct RejectionCase {
  std::string name;
  // A function and not the bytes themselves, so each model is built inside the loop, under the
  // trace that names its case.
  std::function<std::vector<uint8_t>()> bytes;
  Code code;
  std::string message;  // a part of the expected message
};

TEST(ModelTest, RejectsBrokenAndUnsupportedModelsWithTheirOwnMessage) {
  const std::vector<RejectionCase> cases{
      {"empty file", [] { return std::vector<uint8_t>{}; }, Code::notAModel,
       "the file holds only 0 bytes"},
      {"wrong identifier",
       [] {
         auto bytes = smallModel();
         // The identifier occupies bytes 4 to 7, right after the root offset.
         bytes[4] = 'X';
         return bytes;
       },
       Code::notAModel, "file identifier is 'XFL3', expected 'TFL3'"},
      {"corrupted vtable offset",
       [] {
         auto bytes = smallModel();
         // Bytes 0 to 3 say where the root table starts, and a table starts with the offset to its
         // vtable. The new value sends that offset far outside the file, while the identifier
         // stays intact.
         writeLe32(bytes, readLe32(bytes, 0), 0x7ffffff0u);
         return bytes;
       },
       Code::notAModel, "FlatBuffer structure does not verify"},
      {"schema version 2", [] { return mutated([](auto& m) { m.version = 2; }); },
       Code::unsupportedModel, "model schema version 2 is not supported (expected 3)"},
      {"two subgraphs",
       [] {
         return mutated([](auto& m) {
           m.subgraphs.push_back(std::make_unique<schema::SubGraphT>(*m.subgraphs[0]));
         });
       },
       Code::unsupportedModel, "the model has 2 subgraphs; exactly one is supported"},
      {"buffer 0 not empty",
       [] { return mutated([](auto& m) {
              // Four bytes are enough: x, h and y would otherwise be taken for constants.
              m.buffers[0]->data = {1, 2, 3, 4};
            }); },
       Code::invalidModel, "buffer 0 must be empty"},
      {"data outside the file",
       [] {
         return mutated([](auto& m) {
           // The data vector of w is left in place; non-zero offset or size fields alone cause the
           // refusal.
           m.buffers[1]->offset = 4096;
           m.buffers[1]->size = 48;
         });
       },
       Code::unsupportedModel, "buffer 1 keeps its data outside the FlatBuffer"},
      {"out-of-range opcode",
       [] { return mutated([](auto& m) { graph(m).operators[1]->opcode_index = 7; }); },
       Code::invalidModel, "operator 1 refers to operator code 7, but the model has 2 codes"},
      {"out-of-range tensor index",
       [] { return mutated([](auto& m) { graph(m).operators[1]->inputs = {99}; }); },
       Code::invalidModel, "operator 1 (TANH): input 0 refers to tensor 99"},
      {"out-of-range buffer index",
       [] { return mutated([](auto& m) { graph(m).tensors[1]->buffer = 42; }); },
       Code::invalidModel, "tensor 'w' (tensor 1) refers to buffer 42, but the model has 3"},
      {"short constant buffer",
       [] { return mutated([](auto& m) { m.buffers[1]->data.resize(44); }); }, Code::invalidModel,
       "tensor 'w' (tensor 1) holds 44 bytes of constant data, but its shape [3, 4] of FLOAT32 "
       "needs 48"},
      {"negative dimension",
       [] { return mutated([](auto& m) {
              graph(m).tensors[0]->shape = {1, -4};
            }); },
       Code::invalidModel, "tensor 'x' (tensor 0) has a negative dimension in its shape [1, -4]"},
      {"overflowing shape",
       [] {
         // That is 2^50 elements. x has no constant data, so the refusal comes from the element
         // count and not from a size mismatch.
         return mutated([](auto& m) { graph(m).tensors[0]->shape = {65536, 65536, 65536, 4}; });
       },
       Code::invalidModel, "has shape [65536, 65536, 65536, 4], which holds too many elements"},
      {"unsupported builtin",
       [] {
         return mutated([](auto& m) {
           // Both fields must change because the loader takes the larger one: with TANH's 28 left
           // in either of them, code 3 would go unnoticed.
           m.operator_codes[1]->builtin_code = static_cast<schema::BuiltinOperator>(3);
           m.operator_codes[1]->deprecated_builtin_code = 3;
         });
       },
       Code::unsupportedModel, "builtin operator CONV_2D (code 3) is not supported"},
      {"select TensorFlow op",
       [] {
         return mutated([](auto& m) {
           m.operator_codes[1]->builtin_code = schema::BuiltinOperator::CUSTOM;
           // 32 is the number of CUSTOM, set in the old field as well so that both agree. The
           // "Flex" prefix of the name below selects the longer message.
           m.operator_codes[1]->deprecated_builtin_code = 32;
           m.operator_codes[1]->custom_code = "FlexAddV2";
         });
       },
       Code::unsupportedModel,
       "custom operator 'FlexAddV2' is not supported (select TensorFlow ops are not available)"},
      {"quantised tensor",
       [] {
         return mutated([](auto& m) {
           auto q = std::make_unique<schema::QuantizationParametersT>();
           q->scale = {0.5f};
           q->zero_point = {0};
           graph(m).tensors[1]->quantization = std::move(q);
         });
       },
       Code::unsupportedModel, "tensor 'w' (tensor 1) is quantised, which is not supported"},
      {"FLOAT16 weights",
       [] {
         // The 48 bytes of w no longer fit twelve 2-byte elements, yet the type is reported,
         // because it is checked before the data size.
         return mutated([](auto& m) { graph(m).tensors[1]->type = schema::TensorType::FLOAT16; });
       },
       Code::unsupportedModel, "tensor 'w' (tensor 1) has type FLOAT16, which is not supported"},
      {"sparse tensor",
       [] {
         return mutated([](auto& m) {
           // An empty table will do, since its presence alone marks the tensor as sparse.
           graph(m).tensors[1]->sparsity = std::make_unique<schema::SparsityParametersT>();
         });
       },
       Code::unsupportedModel, "tensor 'w' (tensor 1) is sparse"},
      {"cycle between two operators",
       [] {
         return mutated([](auto& m) {
           // FULLY_CONNECTED now reads TANH's output and TANH reads FULLY_CONNECTED's.
           graph(m).operators[0]->inputs[0] = 4;
           // x remains the graph input although no operator reads it any more. Unread inputs are
           // no error, so the cycle is the only thing left to report.
           graph(m).inputs = {0};
         });
       },
       Code::invalidModel,
       "operator 0 (FULLY_CONNECTED) reads tensor 'y' (tensor 4) before operator 1 writes it"},
      {"read of a tensor nobody writes",
       [] {
         return mutated([](auto& m) {
           // The copy of h goes to the end as tensor 5, which leaves the existing indices alone.
           // No operator lists it as an output.
           graph(m).tensors.push_back(std::make_unique<schema::TensorT>(*graph(m).tensors[3]));
           graph(m).tensors.back()->name = "orphan";
           graph(m).operators[1]->inputs = {5};
         });
       },
       Code::invalidModel,
       "operator 1 (TANH) reads tensor 'orphan' (tensor 5), which is neither a constant, a graph "
       "input nor the output of an operator"},
      {"two operators writing one tensor",
       [] { return mutated([](auto& m) { graph(m).operators[1]->outputs = {3}; }); },
       Code::invalidModel, "operator 1 (TANH) writes tensor 'h' (tensor 3)"},
      {"constant graph input", [] { return mutated([](auto& m) { graph(m).inputs = {1}; }); },
       Code::invalidModel, "graph input 'w' (tensor 1) is a constant"},
      {"no graph outputs", [] { return mutated([](auto& m) { graph(m).outputs.clear(); }); },
       Code::invalidModel, "the graph has no outputs"},
      {"graph output never written",
       [] {
         return mutated([](auto& m) {
           graph(m).tensors.push_back(std::make_unique<schema::TensorT>(*graph(m).tensors[3]));
           graph(m).tensors.back()->name = "late";
           // y stays a valid output, so only tensor 5 can be the cause of the failure.
           graph(m).outputs = {4, 5};
         });
       },
       Code::invalidModel, "graph output 'late' (tensor 5) is never written"},
      {"operator shape mismatch",
       [] { return mutated([](auto& m) {
              // The weights have 4 columns, and 5 input elements cannot be divided into rows of 4.
              graph(m).tensors[0]->shape = {1, 5};
            }); },
       Code::invalidModel, "operator 0 (FULLY_CONNECTED): its input [1, 5] does not split"},
      {"operator output of the wrong type",
       [] {
         // Unlike a wrong shape, which is replaced by the inferred one, a wrong output type is
         // refused.
         return mutated([](auto& m) { graph(m).tensors[4]->type = schema::TensorType::INT32; });
       },
       Code::invalidModel,
       "operator 1 (TANH): output 0 'y' (tensor 4) is declared INT32 but the operator produces "
       "FLOAT32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = loadBytes(c.bytes());
    // Must be an ASSERT: error() is dereferenced next. A model that loads by mistake therefore
    // ends the whole test, and later cases do not run.
    ASSERT_TRUE(model.isFailure());
    const TfLiteError error = errorOf(*model.error());
    EXPECT_EQ(error.code, c.code) << error.message;
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
}

TEST(ModelTest, RefusesEveryTruncationOfAValidFile) {
  const auto bytes = smallModel();
  // Without this, a fault in smallModel() itself would make every cut below look rightly refused.
  ASSERT_TRUE(loadBytes(bytes).isSuccess());
  // Cuts the file at 1/16 to 15/16 of its length. Each prefix must fail as notAModel, that is in
  // the size, identifier or structure checks, before any graph content is examined.
  for (size_t sixteenth = 1; sixteenth < 16; ++sixteenth) {
    const size_t length = bytes.size() * sixteenth / 16;
    SCOPED_TRACE("truncated to " + std::to_string(length) + " bytes");
    auto model = loadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
    ASSERT_TRUE(model.isFailure());
    EXPECT_EQ(errorOf(*model.error()).code, Code::notAModel);
  }
}

TEST(ModelTest, ReadsFilesAndSaysWhyOneCannotBeRead) {
  TempDir dir;
  const auto path = dir.file("model.tflite");
  {
    const auto bytes = smallModel();
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the file is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  auto model = Model::createFromFile(path.string());
  ASSERT_TRUE(model.isSuccess()) << model.error()->message();
  EXPECT_EQ(model.successValue()->description(), "small test model");
  // The file is mapped, not copied onto the heap.
  EXPECT_EQ(model.successValue()->mappedBytes(), std::filesystem::file_size(path));
  // Less than the file size and not zero, because a constant that lies misaligned in the file is
  // copied to the heap and counted.
  EXPECT_LT(model.successValue()->residentBytes(), std::filesystem::file_size(path));

  auto missing = Model::createFromFile(dir.file("absent.tflite").string());
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(errorOf(*missing.error()).code, Code::fileNotFound);
  EXPECT_EQ(missing.error()->message(),
            "model file '" + dir.file("absent.tflite").string() + "' does not exist");

  // A directory exists, so it gets past the first check and is refused as no regular file, with a
  // different code from a missing path.
  auto folder = Model::createFromFile(dir.path().string());
  ASSERT_TRUE(folder.isFailure());
  EXPECT_EQ(errorOf(*folder.error()).code, Code::fileUnreadable);

  // An empty file opens without trouble and is refused only by check(), hence notAModel and not
  // fileUnreadable.
  const auto empty = dir.file("empty.tflite");
  std::ofstream(empty).close();
  auto emptyModel = Model::createFromFile(empty.string());
  ASSERT_TRUE(emptyModel.isFailure());
  EXPECT_EQ(errorOf(*emptyModel.error()).code, Code::notAModel);
}

// A damaged file is refused when the model is made, and its mapping is
// never read past its end: AddressSanitizer and the kernel would both
// object.
TEST(ModelTest, ATruncatedOrDamagedFileIsRefusedAtCreation) {
  const auto good = smallModel();
  // The root table's position, captured by the vtable case below so that it can overwrite the
  // table's first four bytes.
  uint32_t root = 0;
  std::memcpy(&root, good.data(), 4);
  struct Case {
    std::string name;
    std::function<void(std::vector<uint8_t>&)> damage;
    Code code;
  };
  const std::vector<Case> cases{
      {"truncated to 7 bytes", [](auto& b) { b.resize(7); }, Code::notAModel},
      {"truncated by one byte", [](auto& b) { b.pop_back(); }, Code::notAModel},
      {"cut in half", [](auto& b) { b.resize(b.size() / 2); }, Code::notAModel},
      {"identifier changed", [](auto& b) { b[4] = 'X'; }, Code::notAModel},
      {"root offset past the end",
       [](auto& b) {
         // Computed from the actual size, so the offset stays 64 bytes past the end however large
         // smallModel() grows.
         const uint32_t past = static_cast<uint32_t>(b.size()) + 64;
         std::memcpy(b.data(), &past, 4);
       },
       Code::notAModel},
      {"root table's vtable offset garbled",
       [root](auto& b) {
         const uint32_t garbage = 0x7fffff00;
         std::memcpy(b.data() + root, &garbage, 4);
       },
       Code::notAModel},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = good;
    c.damage(bytes);
    const auto path = dir.file("damaged.tflite");
    // Every case reuses the same path, and trunc keeps a shorter file from retaining the tail of
    // the one before. The earlier mapping is gone by then, since a refused model is destroyed
    // before createFromFile returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto model = Model::createFromFile(path.string());
    ASSERT_TRUE(model.isFailure());
    EXPECT_EQ(errorOf(*model.error()).code, c.code) << model.error()->message();
  }
}

// The declared shapes of h and y are wrong but legal, and neither tensor has constant data whose
// size could contradict them. x [1, 4] and w [3, 4] give h [1, 3], and TANH keeps that shape for
// y.
TEST(ModelTest, InfersOperatorOutputShapesWhateverTheFileDeclares) {
  auto bytes = mutated([](auto& m) {
    graph(m).tensors[3]->shape = {};
    graph(m).tensors[4]->shape = {7, 7};
  });
  auto model = loadBytes(bytes);
  ASSERT_TRUE(model.isSuccess()) << model.error()->message();
  EXPECT_EQ(model.successValue()->tensors()[4].shape, (Shape{1, 3}));
}

TEST(ModelTest, ReadsTheWiderOfTheTwoOperatorCodeFields) {
  // A file from a writer that filled only the old byte-wide field, and one
  // that filled only the new one, both name TANH.
  for (bool oldFieldOnly : {true, false}) {
    // ADD has the number 0, so either branch leaves one field at 0 and the other at TANH's 28, and
    // the larger of the two is 28 both times.
    auto bytes = mutated([&](auto& m) {
      auto& code = *m.operator_codes[1];
      if (oldFieldOnly)
        code.builtin_code = schema::BuiltinOperator::ADD;
      else
        code.deprecated_builtin_code = 0;
    });
    auto model = loadBytes(bytes);
    ASSERT_TRUE(model.isSuccess()) << model.error()->message();
    EXPECT_EQ(model.successValue()->nodes()[1].name, "TANH");
  }
}

}  // namespace
}  // namespace platform::tflite
