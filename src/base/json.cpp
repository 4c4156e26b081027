#include "base/json.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/overloaded.h"
#include "base/text.h"

namespace velmorak::json {
namespace {

std::unexpected<Error> invalid_type(const Value& value, std::string_view expected) {
  constexpr std::array<std::string_view, std::variant_size_v<Value::Data>> kNames = {
      "null", "boolean", "integer", "integer", "floating point", "string", "array", "object"};
  return fail("invalid type: {}, expected {}", kNames[value.data().index()], expected);
}

template <class T>
Result<T> exactly(const Value& value, std::string_view expected) {
  if (const T* held = std::get_if<T>(&value.data())) return *held;
  return invalid_type(value, expected);
}

void write_string(std::string& out, std::string_view text) {
  constexpr std::u32string_view kEscaped = U"\"\\\b\t\n\f\r";
  constexpr std::string_view kEscapes = "\"\\btnfr";
  out += '"';
  while (!text.empty()) {
    const char32_t character = take_code_point(text).value_or(kReplacementCharacter);
    if (const auto at = kEscaped.find(character); at != kEscaped.npos) {
      out += {'\\', kEscapes[at]};
    } else if (character < U' ') {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(character));
    } else {
      append_utf8(out, character);
    }
  }
  out += '"';
}

std::string double_text(double number) {
  if (!std::isfinite(number)) return "null";
  const std::string text = fmt::format("{}", number);
  return text.find_first_of(".e") == text.npos ? text + ".0" : text;
}

void write_element(std::string& out, const Value& value);

void write_element(std::string& out, const Member& member) {
  write_string(out, member.key);
  out += ':';
  write_element(out, member.value);
}

void write_list(std::string& out, char open, const auto& elements, char close) {
  out += open;
  for (const auto& element : elements) {
    if (&element != &elements.front()) out += ',';
    write_element(out, element);
  }
  out += close;
}

void write_element(std::string& out, const Value& value) {
  std::visit(
      Overloaded{
          [&](std::nullptr_t) { out += "null"; },
          [&](std::integral auto number_or_flag) { out += fmt::format("{}", number_or_flag); },
          [&](double number) { out += double_text(number); },
          [&](const std::string& text) { write_string(out, text); },
          [&](const Array& items) { write_list(out, '[', items, ']'); },
          [&](const Object& members) { write_list(out, '{', members, '}'); },
      },
      value.data());
}

}  // namespace

Value::Value(Array items) : data_(std::move(items)) {}
Value::Value(Object members) : data_(std::move(members)) {}

bool Value::operator==(const Value& other) const = default;

template <>
Result<bool> Value::as() const {
  return exactly<bool>(*this, "a boolean");
}

template <>
Result<std::string> Value::as() const {
  return exactly<std::string>(*this, "a string");
}

template <>
Result<double> Value::as() const {
  if (const auto* number = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*number);
  if (const auto* number = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*number);
  return exactly<double>(*this, "a number");
}

template <>
Result<std::uint64_t> Value::as() const {
  if (std::holds_alternative<std::int64_t>(data_)) {
    return fail("invalid value: negative integer, expected an unsigned integer");
  }
  return exactly<std::uint64_t>(*this, "an unsigned integer");
}

template <>
Result<std::int64_t> Value::as() const {
  const auto* number = std::get_if<std::uint64_t>(&data_);
  if (!number) return exactly<std::int64_t>(*this, "an integer");
  if (!std::in_range<std::int64_t>(*number)) return fail("invalid value: integer out of range");
  return static_cast<std::int64_t>(*number);
}

Result<std::span<const Value>> Value::items() const {
  if (const auto* array = std::get_if<Array>(&data_)) return *array;
  return invalid_type(*this, "an array");
}

Result<std::span<const Member>> Value::members() const {
  if (const auto* object = std::get_if<Object>(&data_)) return *object;
  return invalid_type(*this, "an object");
}

Result<Record> Value::record(std::string_view expected,
                             std::initializer_list<std::string_view> positional) const {
  Record record;
  auto& fields = record.fields_;
  if (const auto* object = std::get_if<Object>(&data_)) {
    for (const auto& [key, value] : *object) fields.emplace_back(key, &value);
  } else if (const auto* array = std::get_if<Array>(&data_); array && positional.size() > 0) {
    if (array->size() != positional.size()) {
      return fail("invalid length {}, expected {} with {} elements", array->size(), expected,
                  positional.size());
    }
    for (const auto key : positional) fields.emplace_back(key, &(*array)[fields.size()]);
  } else {
    return invalid_type(*this, expected);
  }

  const auto key_of = [](const auto& field) { return field.first; };
  std::ranges::sort(fields, {}, key_of);
  const auto repeated = std::ranges::adjacent_find(fields, {}, key_of);
  if (repeated != fields.end()) return fail("duplicate field `{}`", repeated->first);
  return record;
}

const Value* Record::find(std::string_view key) const {
  for (const auto& [name, value] : fields_) {
    if (name == key) return value;
  }
  return nullptr;
}

Result<const Value*> Record::require(std::string_view key) const {
  if (const Value* value = find(key)) return value;
  return fail("missing field `{}`", key);
}

std::string write(const Value& value) {
  std::string text;
  write_element(text, value);
  return text;
}

}  // namespace velmorak::json
