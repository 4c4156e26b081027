#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"

// Strict JSON for everything that comes from outside. Nothing here throws, and no error text quotes
// a value, which could be a secret.
//
//   ASSIGN_OR_RETURN(const auto value, json::parse(text));
//   ASSIGN_OR_RETURN(const auto record, value.record("struct Manifest"));
//   ASSIGN_OR_RETURN(auto url, record.get<std::string>("url"));
//
//   json::write(json::Object{{"s", "update"}, {"url", url}});

namespace velmorak::json {

class Record;
class Value;

// A template only so that it can be named while Value is still incomplete.
template <class V>
struct Keyed {
  std::string key;
  V value;

  bool operator==(const Keyed&) const = default;
};

using Member = Keyed<Value>;
using Array = std::vector<Value>;
// Keeps its members in order, and keeps a key that is repeated.
using Object = std::vector<Member>;

class Value {
 public:
  using Data = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string,
                            Array, Object>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(std::same_as<bool> auto flag) : data_(flag) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T number)
      : data_(std::cmp_less(number, 0) ? Data(static_cast<std::int64_t>(number))
                                       : Data(static_cast<std::uint64_t>(number))) {}
  Value(std::floating_point auto number) : data_(static_cast<double>(number)) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(std::string_view text) : Value(std::string(text)) {}
  Value(const char* text) : Value(std::string(text)) {}
  Value(Array items);
  Value(Object members);
  template <class T>
  Value(const std::optional<T>& maybe) : Value(maybe ? Value(*maybe) : Value()) {}

  [[nodiscard]] const Data& data() const { return data_; }
  [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }

  // T is bool, std::string, double (from any number), or std::uint64_t or std::int64_t (from a
  // number in range that has no fraction or exponent).
  template <class T>
  [[nodiscard]] Result<T> as() const;

  // The results of these three refer to this value.
  [[nodiscard]] Result<std::span<const Value>> items() const;
  [[nodiscard]] Result<std::span<const Member>> members() const;
  // An object in which no key is repeated; `expected` names it in errors. Given `positional` keys,
  // it also takes an array of just their values, in that order.
  [[nodiscard]] Result<Record> record(
      std::string_view expected, std::initializer_list<std::string_view> positional = {}) const;

  bool operator==(const Value& other) const;

 private:
  Data data_;
};

template <>
Result<bool> Value::as() const;
template <>
Result<std::string> Value::as() const;
template <>
Result<double> Value::as() const;
template <>
Result<std::uint64_t> Value::as() const;
template <>
Result<std::int64_t> Value::as() const;

// An object's fields by name. Those that nobody asks for are ignored.
class Record {
 public:
  // Null when it is missing.
  [[nodiscard]] const Value* find(std::string_view key) const;
  [[nodiscard]] Result<const Value*> require(std::string_view key) const;

  template <class T>
  [[nodiscard]] Result<T> get(std::string_view key) const {
    ASSIGN_OR_RETURN(const Value* value, require(key));
    return value->as<T>();
  }

  // The fallback stands in for a missing field, but not for null.
  template <class T>
  [[nodiscard]] Result<T> get_or(std::string_view key, T fallback) const {
    return find(key) ? get<T>(key) : std::move(fallback);
  }

  // Nothing when the field is missing or null.
  template <class T>
  [[nodiscard]] Result<std::optional<T>> get_optional(std::string_view key) const {
    const Value* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    ASSIGN_OR_RETURN(T present, value->as<T>());
    return std::optional(std::move(present));
  }

 private:
  friend class Value;

  std::vector<std::pair<std::string_view, const Value*>> fields_;
};

inline constexpr std::size_t kMaxDepth = 128;

// One value in UTF-8, nested at most kMaxDepth deep, with nothing but white space around it.
[[nodiscard]] Result<Value> parse(std::string_view text);

// Without white space. A double takes its shortest exact form, with ".0" when it is whole, and is
// null when it is not finite. Malformed UTF-8 becomes U+FFFD, so the text can always be read back.
[[nodiscard]] std::string write(const Value& value);

}  // namespace velmorak::json
