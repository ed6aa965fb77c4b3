/*
 * Turns a model file, mapped from disk or copied from a buffer, into a checked Model that is
 * handed out as const. Both factories set file_ and fileSize_ and end in load(), which runs
 * check() and turns a ModelRejected exception into a failed Result. check() goes from the raw
 * bytes to buffers, tensors, graph ends and operators, and each stage relies on sizes and indices
 * the stages before it have proved. Constant tensors point into the file image or into copies_, so
 * those pointers last only as long as the Model.
 */
#include "platform/tflite/Model.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "flatbuffers/flatbuffers.h"
#include "platform/tflite/TfLiteError.h"
#include "platform/tflite/model_schema_generated.h"
#include "platform/tflite/ops/Kernel.h"

namespace platform::tflite {

namespace {

using Code = TfLiteError::Code;
using ops::ModelRejected;

// Shared by allocateAligned and AlignedFree: aligned operator delete must be given the same
// alignment as the matching operator new.
constexpr size_t kFileAlignment = 64;
constexpr size_t kMaxRank = 8;
// Bounds for the FlatBuffers verifier: deep enough for any real model,
// shallow enough that a crafted file cannot exhaust the stack or the clock.
constexpr flatbuffers::uoffset_t kMaxVerifierDepth = 64;
constexpr flatbuffers::uoffset_t kMaxVerifierTables = 1'000'000;

// Leaves check() from any depth. load() catches the exception and drops the half-filled model, so
// check() need not undo anything before calling this.
[[noreturn]] void fail(Code code, const std::string& message) {
  throw ModelRejected(code, message);
}

// Names and identifiers come from the file: keep messages printable and short.
std::string printable(std::string_view text, size_t limit = 80) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The limit counts input bytes, not output characters. With the default of 80, a text made only
  // of escaped bytes can grow to 320 characters plus the dots.
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped too, so an escape in a message cannot be confused with the same
    // characters in the file: a newline becomes \x0a and a backslash \x5c.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

// An absent string is a null pointer in FlatBuffers and reads as empty here. Whatever passes
// through, the stored tensor names and description included, is escaped and cut to 80 bytes.
std::string flatString(const flatbuffers::String* s) {
  return s == nullptr ? std::string() : printable(s->string_view());
}

bool isComputedType(schema::TensorType type) {
  return type == schema::TensorType::FLOAT32 || type == schema::TensorType::INT32;
}

std::string typeName(schema::TensorType type) {
  const auto raw = static_cast<int8_t>(type);
  // The cast relies on the schema and the runtime enum numbering the types 0 to 9 alike. Other
  // values are printed as numbers, so a raw 17 gives "unknown type 17".
  if (raw >= 0 && raw <= 9) return std::string(toString(static_cast<TensorType>(raw)));
  return "unknown type " + std::to_string(raw);
}

// FlatBuffers returns null for a vector the file leaves out. Counting that as zero lets check()
// treat absent and empty vectors alike.
template <typename T>
size_t sizeOf(const flatbuffers::Vector<T>* v) {
  return v == nullptr ? 0 : v->size();
}

// The mere presence of the table does not count: a float tensor may carry one without scales, zero
// points or details, and it is still accepted.
bool isQuantised(const schema::QuantizationParameters* q) {
  if (q == nullptr) return false;
  return sizeOf(q->scale()) > 0 || sizeOf(q->zero_point()) > 0 ||
         q->details_type() != schema::QuantizationDetails::NONE;
}

}  // namespace

void Model::AlignedFree::operator()(std::byte* p) const {
  ::operator delete[](p, std::align_val_t(kFileAlignment));
}

// Asks for at least one byte, so even an empty image has an address of its own. The bytes are
// uninitialised until the caller fills them, and a failed allocation throws std::bad_alloc instead
// of returning null.
Model::AlignedBytes Model::allocateAligned(size_t size) {
  auto* p = static_cast<std::byte*>(
      ::operator new[](std::max<size_t>(size, 1), std::align_val_t(kFileAlignment)));
  return AlignedBytes(p);
}

// Only a mapping needs work here, as owned_ and copies_ free themselves. Tensor constants that
// point into the mapping dangle from this moment on.
Model::~Model() {
  if (mapped_ != nullptr) ::munmap(mapped_, fileSize_);
}

void Model::releaseMappedPages() const {
  if (mapped_ != nullptr) ::madvise(mapped_, fileSize_, MADV_DONTNEED);
}

// For example, a 2000-byte model with one 48-byte constant copied for alignment reports 2048 when
// made from a buffer, but 48 when mapped from a file.
size_t Model::residentBytes() const { return (mapped_ ? 0 : fileSize_) + copiedBytes_; }

Result<std::shared_ptr<const Model>> Model::createFromFile(const std::string& path) {
  using Failure = Result<std::shared_ptr<const Model>>;
  // Passing an error_code keeps std::filesystem from throwing, so a bad path comes back as a
  // failed Result.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status))
    return Failure::failure(
        makeError(Code::fileNotFound, "model file '" + path + "' does not exist"));
  if (!std::filesystem::is_regular_file(status))
    return Failure::failure(
        makeError(Code::fileUnreadable, "model file '" + path + "' is not a regular file"));

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Failure::failure(
        makeError(Code::fileUnreadable, "model file '" + path + "' cannot be opened"));
  struct stat info {};
  // Asks again, this time about the opened descriptor, because the path may have come to name
  // another file since the first check. The size used for the mapping comes from here.
  const bool statted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0;
  if (!statted) {
    ::close(fd);
    return Failure::failure(
        makeError(Code::fileUnreadable, "model file '" + path + "' cannot be read"));
  }
  const auto size = static_cast<size_t>(info.st_size);
  // A file of exactly 64 MiB still passes. The shift by 20 in the message turns the byte limit
  // back into MiB.
  if (size > kMaxModelFileBytes) {
    ::close(fd);
    return Failure::failure(makeError(
        Code::fileUnreadable,
        "model file '" + path + "' is " + std::to_string(size) + " bytes, more than the " +
            std::to_string(kMaxModelFileBytes >> 20) + " MiB a model may have"));
  }
  // The constructor is private, which rules out std::make_shared. The pointer stays non-const
  // until load() has let check() fill the members.
  std::shared_ptr<Model> model(new Model());
  model->fileSize_ = size;
  // mmap refuses a length of zero, so an empty file takes the heap path and file_ still points at
  // real storage.
  if (size == 0) {
    // Nothing to map; check() says why an empty file is no model.
    model->owned_ = allocateAligned(0);
    model->file_ = model->owned_.get();
  } else {
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Look-ups jump around the file: reading ahead of each fault would make
    // pages resident that no look-up needs.
    if (mapping != MAP_FAILED) ::madvise(mapping, size, MADV_RANDOM);
    if (mapping == MAP_FAILED) {
      ::close(fd);
      return Failure::failure(
          makeError(Code::fileUnreadable, "model file '" + path + "' cannot be mapped"));
    }
    // Set only after the MAP_FAILED test: that value is not null, and the destructor would pass it
    // to munmap. The mapping outlives the descriptor, which can therefore be closed right below.
    model->mapped_ = mapping;
    model->file_ = static_cast<const std::byte*>(mapping);
  }
  ::close(fd);
  return load(std::move(model));
}

// Copies the bytes, so the caller may free or change its buffer as soon as this returns.
Result<std::shared_ptr<const Model>> Model::createFromBuffer(std::span<const std::byte> bytes) {
  if (bytes.size() > kMaxModelFileBytes)
    return Result<std::shared_ptr<const Model>>::failure(
        makeError(Code::fileUnreadable,
                  "model of " + std::to_string(bytes.size()) + " bytes is more than the " +
                      std::to_string(kMaxModelFileBytes >> 20) + " MiB a model may have"));
  std::shared_ptr<Model> model(new Model());
  // The copy starts on a 64-byte boundary whatever the caller's alignment, so a constant at a
  // suitably aligned file offset also has an aligned address and needs no second copy in check().
  model->owned_ = allocateAligned(bytes.size());
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(model->owned_.get(), bytes.data(), bytes.size());
  model->file_ = model->owned_.get();
  model->fileSize_ = bytes.size();
  return load(std::move(model));
}

// Takes over the model, so a rejected one is destroyed on return together with its mapping or heap
// image. Only ModelRejected becomes a failure; other exceptions, such as std::bad_alloc, pass
// through to the caller.
Result<std::shared_ptr<const Model>> Model::load(std::shared_ptr<Model> model) {
  try {
    model->check();
  } catch (const ModelRejected& rejected) {
    return Result<std::shared_ptr<const Model>>::failure(
        makeError(rejected.code(), rejected.what()));
  }
  return Result<std::shared_ptr<const Model>>::success(std::move(model));
}

void Model::check() {
  const auto* data = reinterpret_cast<const uint8_t*>(file_);
  // The root offset takes bytes 0 to 3 and the identifier bytes 4 to 7. BufferHasIdentifier is not
  // told the size, so this test has to come before it.
  if (fileSize_ < 8)
    fail(Code::notAModel, "not a TensorFlow Lite model: the file holds only " +
                              std::to_string(fileSize_) + " bytes");
  if (!flatbuffers::BufferHasIdentifier(data, schema::ModelIdentifier()))
    fail(Code::notAModel,
         "not a TensorFlow Lite model: the file identifier is '" +
             printable(std::string_view(reinterpret_cast<const char*>(data) + 4, 4)) +
             "', expected 'TFL3'");

  flatbuffers::Verifier::Options options;
  options.max_depth = kMaxVerifierDepth;
  options.max_tables = kMaxVerifierTables;
  flatbuffers::Verifier verifier(data, fileSize_, options);
  // The accessors used from here on do no bounds checks of their own and depend on this pass. It
  // proves that offsets, vectors and strings lie inside the file, but not that an index stored as
  // a number is in range, so those are tested one by one below.
  if (!schema::VerifyModelBuffer(verifier))
    fail(Code::notAModel, "the model file is corrupt: its FlatBuffer structure does not verify");

  const schema::Model& model = *schema::GetModel(data);
  if (model.version() != 3)
    fail(Code::unsupportedModel, "model schema version " + std::to_string(model.version()) +
                                     " is not supported (expected 3)");
  description_ = flatString(model.description());

  const size_t subgraphCount = sizeOf(model.subgraphs());
  if (subgraphCount != 1)
    fail(Code::unsupportedModel,
         "the model has " + std::to_string(subgraphCount) + " subgraphs; exactly one is supported");
  const schema::SubGraph& graph = *model.subgraphs()->Get(0);

  // Buffers: buffer 0 is the shared "no data" sentinel.
  const auto* buffers = model.buffers();
  const size_t bufferCount = sizeOf(buffers);
  if (bufferCount == 0)
    fail(Code::invalidModel, "the model has no buffers; buffer 0 must be the empty sentinel");
  for (size_t b = 0; b < bufferCount; ++b) {
    const schema::Buffer& buffer = *buffers->Get(static_cast<flatbuffers::uoffset_t>(b));
    // Such a buffer could have an empty data vector, and its tensors would then pass for computed
    // ones, their weights silently lost.
    if (buffer.offset() != 0 || buffer.size() != 0)
      fail(Code::unsupportedModel,
           "buffer " + std::to_string(b) +
               " keeps its data outside the FlatBuffer, which is not supported");
  }
  // Tensors without constant data refer to buffer 0. If it held bytes, the loop below would take
  // those tensors for constants.
  if (sizeOf(buffers->Get(0)->data()) != 0)
    fail(Code::invalidModel, "buffer 0 must be empty, but it holds " +
                                 std::to_string(sizeOf(buffers->Get(0)->data())) + " bytes");

  // Tensors.
  const size_t tensorCount = sizeOf(graph.tensors());
  tensors_.resize(tensorCount);
  for (size_t t = 0; t < tensorCount; ++t) {
    const schema::Tensor& source = *graph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(t));
    TensorInfo& tensor = tensors_[t];
    tensor.name = flatString(source.name());
    // Built after the name is set, since describe() puts it in the text, as in "tensor 'w' (tensor
    // 1)".
    const std::string what = "tensor " + tensor.describe(t);
    if (!isComputedType(source.type()))
      fail(Code::unsupportedModel,
           what + " has type " + typeName(source.type()) + ", which is not supported");
    tensor.type = static_cast<TensorType>(source.type());
    if (isQuantised(source.quantization()))
      fail(Code::unsupportedModel, what + " is quantised, which is not supported");
    if (source.sparsity() != nullptr)
      fail(Code::unsupportedModel, what + " is sparse, which is not supported");
    if (source.is_variable())
      fail(Code::unsupportedModel, what + " is a variable tensor, which is not supported");

    // An absent shape leaves the vector empty, which is rank 0 and passes the rank test.
    if (source.shape() != nullptr)
      tensor.shape.assign(source.shape()->begin(), source.shape()->end());
    if (tensor.shape.size() > kMaxRank)
      fail(Code::unsupportedModel, what + " has rank " + std::to_string(tensor.shape.size()) +
                                       "; at most " + std::to_string(kMaxRank) +
                                       " dimensions are supported");
    if (std::any_of(tensor.shape.begin(), tensor.shape.end(), [](int32_t d) { return d < 0; }))
      fail(Code::invalidModel,
           what + " has a negative dimension in its shape " + describeShape(tensor.shape));
    // Comes back empty when the shape is too large: [65536, 65536, 65536, 4] would be 2^50
    // elements. Negative dimensions are already ruled out above and have their own message.
    auto count = checkedElementCount(tensor.shape, elementSize(tensor.type));
    if (!count)
      fail(Code::invalidModel,
           what + " has shape " + describeShape(tensor.shape) + ", which holds too many elements");
    tensor.elementCount = *count;

    const uint32_t bufferIndex = source.buffer();
    if (bufferIndex >= bufferCount)
      fail(Code::invalidModel, what + " refers to buffer " + std::to_string(bufferIndex) +
                                   ", but the model has " + std::to_string(bufferCount) +
                                   " buffers");
    const auto* constant = buffers->Get(bufferIndex)->data();
    // No bytes means the tensor is filled at run time, as a graph input or by an operator, so
    // constantData is left unset.
    if (sizeOf(constant) == 0) continue;
    // The size must match exactly, so that the shape alone tells how many bytes may be read. A [3,
    // 4] FLOAT32 tensor needs 12 * 4 = 48 bytes, and both 44 and 52 are refused.
    if (constant->size() != tensor.byteSize())
      fail(Code::invalidModel,
           what + " holds " + std::to_string(constant->size()) +
               " bytes of constant data, but its shape " + describeShape(tensor.shape) + " of " +
               std::string(toString(tensor.type)) + " needs " + std::to_string(tensor.byteSize()));
    const auto* bytes = reinterpret_cast<const std::byte*>(constant->data());
    if (reinterpret_cast<uintptr_t>(bytes) % elementSize(tensor.type) == 0) {
      tensor.constantData = bytes;
    } else {
      // Kernels load whole elements; a misaligned constant is copied once
      // rather than read through misaligned pointers on every run.
      AlignedBytes copy = allocateAligned(constant->size());
      std::memcpy(copy.get(), bytes, constant->size());
      // This pointer stays good when the owner moves into copies_ and when that vector grows,
      // because only the owning pointers move, not the block.
      tensor.constantData = copy.get();
      copiedBytes_ += constant->size();
      copies_.push_back(std::move(copy));
    }
  }

  // Graph inputs and outputs.
  auto readEnds = [&](const flatbuffers::Vector<int32_t>* ends, std::string_view kind) {
    std::vector<int32_t> result;
    // Also covers a list the file leaves out, so the loop below never dereferences null.
    if (sizeOf(ends) == 0) fail(Code::invalidModel, "the graph has no " + std::string(kind) + "s");
    for (int32_t index : *ends) {
      // result.size() in the message is the position in the list, since each accepted entry adds
      // exactly one element.
      if (index < 0 || static_cast<size_t>(index) >= tensorCount)
        fail(Code::invalidModel, "graph " + std::string(kind) + " " +
                                     std::to_string(result.size()) + " refers to tensor " +
                                     std::to_string(index) + ", but the graph has " +
                                     std::to_string(tensorCount) + " tensors");
      const TensorInfo& tensor = tensors_[static_cast<size_t>(index)];
      if (tensor.isConstant())
        fail(Code::invalidModel, "graph " + std::string(kind) + " " +
                                     tensor.describe(static_cast<size_t>(index)) +
                                     " is a constant");
      if (std::find(result.begin(), result.end(), index) != result.end())
        fail(Code::invalidModel, "graph " + std::string(kind) + " " +
                                     tensor.describe(static_cast<size_t>(index)) +
                                     " is listed twice");
      result.push_back(index);
    }
    return result;
  };
  // Needs tensors_ complete, as readEnds asks each tensor whether it is constant. The operator
  // pass then starts from these inputs as ready.
  inputs_ = readEnds(graph.inputs(), "input");
  outputs_ = readEnds(graph.outputs(), "output");

  // Operators, in the order they run. A tensor is ready once it is a
  // constant, a graph input or the output of an earlier operator.
  const auto* codes = model.operator_codes();
  const size_t codeCount = sizeOf(codes);
  const size_t operatorCount = sizeOf(graph.operators());
  std::vector<bool> ready(tensorCount, false);
  // Holds the first operator that lists each tensor as an output, or -1 if none does. It is filled
  // before operators are checked, so an early read can be told apart from a read of something
  // nobody writes.
  std::vector<int64_t> writer(tensorCount, -1);
  for (size_t t = 0; t < tensorCount; ++t) ready[t] = tensors_[t].isConstant();
  for (int32_t index : inputs_) ready[static_cast<size_t>(index)] = true;
  for (size_t o = 0; o < operatorCount; ++o) {
    const auto* outs = graph.operators()->Get(static_cast<flatbuffers::uoffset_t>(o))->outputs();
    if (outs == nullptr) continue;
    // Bad indices are skipped here without an error; the main loop meets them again and reports
    // them with the operator's name.
    for (int32_t index : *outs)
      if (index >= 0 && static_cast<size_t>(index) < tensorCount &&
          writer[static_cast<size_t>(index)] < 0)
        writer[static_cast<size_t>(index)] = static_cast<int64_t>(o);
  }

  nodes_.reserve(operatorCount);
  for (size_t o = 0; o < operatorCount; ++o) {
    const schema::Operator& op = *graph.operators()->Get(static_cast<flatbuffers::uoffset_t>(o));
    const std::string where = "operator " + std::to_string(o);
    if (op.opcode_index() >= codeCount)
      fail(Code::invalidModel, where + " refers to operator code " +
                                   std::to_string(op.opcode_index()) + ", but the model has " +
                                   std::to_string(codeCount) + " codes");
    const schema::OperatorCode& code = *codes->Get(op.opcode_index());
    // The old field is one byte wide and the new one was added for larger codes. A writer may fill
    // only one, leaving the other 0, or put the placeholder 127 in the old field. The larger value
    // is right each time: 28 and 0 give 28, 127 and 150 give 150.
    const int32_t builtin = std::max<int32_t>(code.deprecated_builtin_code(),
                                              static_cast<int32_t>(code.builtin_code()));
    if (builtin == static_cast<int32_t>(schema::BuiltinOperator::CUSTOM)) {
      const std::string custom = flatString(code.custom_code());
      if (custom.rfind("Flex", 0) == 0)
        fail(Code::unsupportedModel,
             "custom operator '" + custom +
                 "' is not supported (select TensorFlow ops are not available)");
      fail(Code::unsupportedModel, "custom operator '" + custom + "' is not supported");
    }
    Node node;
    node.name = ops::builtinName(builtin);
    node.kernel = ops::findKernel(builtin);
    if (node.kernel == nullptr)
      fail(Code::unsupportedModel, "builtin operator " + node.name + " (code " +
                                       std::to_string(builtin) + ") is not supported");
    const std::string who = where + " (" + node.name + ")";

    if (op.inputs() != nullptr) node.inputs.assign(op.inputs()->begin(), op.inputs()->end());
    if (op.outputs() != nullptr) node.outputs.assign(op.outputs()->begin(), op.outputs()->end());
    for (size_t i = 0; i < node.inputs.size(); ++i) {
      const int32_t index = node.inputs[i];
      // -1 marks an optional input that was left out. It stays in node.inputs, so prepare sees it
      // at its own position.
      if (index == -1) continue;
      if (index < -1 || static_cast<size_t>(index) >= tensorCount)
        fail(Code::invalidModel, who + ": input " + std::to_string(i) + " refers to tensor " +
                                     std::to_string(index) + ", but the graph has " +
                                     std::to_string(tensorCount) + " tensors");
      const auto t = static_cast<size_t>(index);
      if (ready[t]) continue;
      // A writer exists but has not run yet: it is a later operator or this very one, as an
      // operator's outputs become ready only after its own inputs are checked.
      if (writer[t] >= 0)
        fail(Code::invalidModel,
             who + " reads tensor " + tensors_[t].describe(t) + " before operator " +
                 std::to_string(writer[t]) +
                 " writes it; operators must come in execution order and form no cycle");
      fail(Code::invalidModel, who + " reads tensor " + tensors_[t].describe(t) +
                                   ", which is neither a constant, a graph input nor the output "
                                   "of an operator");
    }
    for (size_t i = 0; i < node.outputs.size(); ++i) {
      const int32_t index = node.outputs[i];
      if (index < 0 || static_cast<size_t>(index) >= tensorCount)
        fail(Code::invalidModel, who + ": output " + std::to_string(i) + " refers to tensor " +
                                     std::to_string(index) + ", but the graph has " +
                                     std::to_string(tensorCount) + " tensors");
      const auto t = static_cast<size_t>(index);
      // Together these conditions give every tensor at most one source. The count catches an
      // operator that lists the same output twice, which neither ready nor writer would show.
      if (ready[t] || writer[t] != static_cast<int64_t>(o) ||
          std::count(node.outputs.begin(), node.outputs.end(), index) > 1)
        fail(Code::invalidModel, who + " writes tensor " + tensors_[t].describe(t) +
                                     ", which is a constant, a graph input or written elsewhere");
    }

    ops::PrepareContext context(op, tensors_, node.inputs, node.outputs);
    try {
      // prepare also settles the output shapes in tensors_, overriding what the file declares.
      // Operators must therefore be prepared in execution order, so that each one sees the final
      // shapes of its inputs.
      node.kernel->prepare(context);
    } catch (const ModelRejected& rejected) {
      // Adds the operator to the message and keeps the code, giving for example "operator 1
      // (TANH): ..." around the kernel's own text.
      throw ModelRejected(rejected.code(), who + ": " + rejected.what());
    }
    node.params = context.takeParams();
    node.scratchBytes = context.scratchBytes();
    for (int32_t index : node.outputs) ready[static_cast<size_t>(index)] = true;
    nodes_.push_back(std::move(node));
  }

  // Has to wait until the last operator has marked its outputs. A graph output that is also a
  // graph input passes, since inputs are ready from the start.
  for (int32_t index : outputs_) {
    const auto t = static_cast<size_t>(index);
    if (!ready[t])
      fail(Code::invalidModel, "graph output " + tensors_[t].describe(t) + " is never written");
  }
}

}  // namespace platform::tflite
