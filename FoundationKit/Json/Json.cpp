#include "FoundationKit/Json/Json.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace foundationkit {
namespace {

using Value = nlohmann::json;
using platform::Error;
using platform::Result;

Error serializationError(Json::SerializationCode code, std::string message) {
  return Error(std::string(Json::serializationErrorDomain), code, std::move(message));
}

// Builds the parsed value from the parser's events, like nlohmann's own
// builder, and stops the parse as soon as the nesting passes the limit so
// that hostile input can neither exhaust the stack of a recursive walk nor
// make the parser allocate for it.
class Builder {
 public:
  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Value::number_integer_t value) { return put(value); }
  bool number_unsigned(Value::number_unsigned_t value) { return put(value); }
  bool number_float(Value::number_float_t value, const Value::string_t&) { return put(value); }
  bool string(Value::string_t& value) { return put(std::move(value)); }
  bool binary(Value::binary_t& value) { return put(Value::binary(std::move(value))); }
  bool start_object(std::size_t) { return open(Value::value_t::object); }
  bool start_array(std::size_t) { return open(Value::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(Value::string_t& name) {
    // Of repeated keys the last one wins, as with nlohmann's own parser.
    slot_ = &stack_.back()->get_ref<Value::object_t&>()[std::move(name)];
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const Value::exception& ex) {
    error_ = serializationError(Json::syntaxError, ex.what());
    error_->setUserInfo(std::string(Json::positionKey), static_cast<int64_t>(position));
    return false;
  }

  Value& root() { return root_; }
  Error failure() const {
    if (error_) return *error_;
    return serializationError(Json::syntaxError, "JSON text could not be parsed");
  }

 private:
  template <typename V>
  Value* place(V&& value) {
    if (stack_.empty()) {
      root_ = Value(std::forward<V>(value));
      return &root_;
    }
    Value& parent = *stack_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Value::array_t&>();
      elements.emplace_back(std::forward<V>(value));
      return &elements.back();
    }
    *slot_ = Value(std::forward<V>(value));
    return slot_;
  }
  template <typename V>
  bool put(V&& value) {
    place(std::forward<V>(value));
    return true;
  }
  bool open(Value::value_t kind) {
    if (stack_.size() >= Json::maxDepth) {
      error_ = serializationError(Json::tooDeep, "JSON text nests deeper than " +
                                                     std::to_string(Json::maxDepth) + " levels");
      return false;
    }
    stack_.push_back(place(kind));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  Value root_;
  std::vector<Value*> stack_;
  Value* slot_ = nullptr;
  std::optional<Error> error_;
};

// `run` hands the builder to one of nlohmann's SAX entry points.
template <typename Run>
Result<Json> parseWith(Run&& run) {
  Builder builder;
  bool parsed = false;
  try {
    parsed = run(builder);
  } catch (const std::exception& e) {
    // The builder never throws on its own account; this is an allocation
    // failure or similar, reported rather than let out.
    return Result<Json>::failure(serializationError(Json::syntaxError, e.what()));
  }
  if (!parsed) return Result<Json>::failure(builder.failure());
  Value& root = builder.root();
  if (!root.is_object() && !root.is_array()) {
    auto error = serializationError(Json::notContainer,
                                    "JSON text did not start with an array or an object");
    error.setUserInfo(std::string(Json::positionKey), int64_t{0});
    return Result<Json>::failure(std::move(error));
  }
  return Json::withJson(std::move(root));
}

// What nlohmann's writer would get wrong without a word: it writes NaN and
// infinities as null, and it recurses once per level.
std::optional<Error> writeBlocker(const Value& value) {
  std::vector<std::pair<const Value*, size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (current->is_number_float() && !std::isfinite(current->get<double>())) {
      return serializationError(Json::unwritable, "Invalid number value (NaN or infinity)");
    }
    if (current->is_structured()) {
      if (depth >= Json::maxDepth) {
        return serializationError(Json::tooDeep, "JSON value nests deeper than " +
                                                     std::to_string(Json::maxDepth) + " levels");
      }
      for (const auto& child : *current) pending.emplace_back(&child, depth + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<Json> Json::withJson(Value value) {
  if (value.is_object()) return Result<Json>::success(Json(Form::object, std::move(value)));
  if (value.is_array()) {
    const bool allObjects =
        std::all_of(value.begin(), value.end(), [](const Value& e) { return e.is_object(); });
    return Result<Json>::success(Json(allObjects ? Form::objects : Form::array, std::move(value)));
  }
  std::string kind = jsonKindName(value);
  return Result<Json>::failure(JSONError::invalidType(std::move(kind), std::move(value)));
}

Result<Json> Json::withData(std::span<const uint8_t> data) {
  return withString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<Json> Json::withString(std::string_view text) {
  // nlohmann's reader takes a NUL byte for the end of the input and would
  // accept "{}\0garbage"; a NUL can never be part of JSON text.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    auto error = serializationError(Json::syntaxError, "JSON text holds a NUL byte");
    error.setUserInfo(std::string(Json::positionKey), static_cast<int64_t>(nul + 1));
    return Result<Json>::failure(std::move(error));
  }
  return parseWith([&](Builder& builder) {
    return Value::sax_parse(text.begin(), text.end(), &builder, Value::input_format_t::json, true);
  });
}

Result<Json> Json::withStream(std::istream& stream) {
  const std::string text(std::istreambuf_iterator<char>(stream), {});
  return withString(text);
}

Result<std::vector<uint8_t>> Json::data() const {
  if (auto error = writeBlocker(value_)) return Result<std::vector<uint8_t>>::failure(*error);
  std::string text;
  try {
    text = value_.dump(-1, ' ', false, Value::error_handler_t::strict);
  } catch (const Value::exception& e) {
    return Result<std::vector<uint8_t>>::failure(serializationError(Json::unwritable, e.what()));
  }
  return Result<std::vector<uint8_t>>::success(std::vector<uint8_t>(text.begin(), text.end()));
}

Error Json::wrongForm() const { return JSONError::invalidType("Json"); }

Result<Value::array_t> Json::array() const {
  if (form_ != Form::array) return Result<Value::array_t>::failure(wrongForm());
  return Result<Value::array_t>::success(value_.get_ref<const Value::array_t&>());
}

Result<Value> Json::object() const {
  if (form_ != Form::object) return Result<Value>::failure(wrongForm());
  return Result<Value>::success(value_);
}

Result<Value::array_t> Json::objects() const {
  if (form_ != Form::objects) return Result<Value::array_t>::failure(wrongForm());
  return Result<Value::array_t>::success(value_.get_ref<const Value::array_t&>());
}

}  // namespace foundationkit
