/*
 * Checks the JSON writer and parser against exact texts, then the typed access to fields that a
 * Record gives. Text goes through parse to a Value, and record() turns that into a Record whose
 * getters check type and range. Failures are compared by message, which gives a position but does
 * not repeat the input.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmorak::json {
namespace {

using namespace std::string_literals;

// A success becomes "no error", so a test that expects a failure shows a readable mismatch.
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? "no error" : result.error().text;
}

TEST(Json, WritesCompactlyInOrderAndReadsItBack) {
  // The keys are out of alphabetical order to show that insertion order is kept. 2.0 keeps its
  // ".0", without which it would read back as an integer.
  const Value value = Object{
      {"z", Array{nullptr, true, -3, std::numeric_limits<std::uint64_t>::max(), 2.0, 0.1, 1e300}},
      {"a", "\"\\\b\t\n\f\r\x01\x7F/ñ😀"},
      {"", Object{}}};
  const std::string text = write(value);
  EXPECT_EQ(text, R"({"z":[null,true,-3,18446744073709551615,2.0,0.1,1e+300],)"
                  R"("a":"\"\\\b\t\n\f\r\u0001)"
                  "\x7F"
                  R"(/ñ😀","":{}})");
  EXPECT_TRUE(parse(" \t" + text + "\r\n") == value);
}

TEST(Json, WritesOnlyWhatCanBeReadBack) {
  // JSON has no infinity, so null stands in for it, and the stray byte becomes U+FFFD.
  EXPECT_EQ(write(Array{std::numeric_limits<double>::infinity(), "a\xFF"}), "[null,\"a\uFFFD\"]");
}

TEST(Json, RefusesAnythingButOneValueAndNeverQuotesIt) {
  // Columns count from 1, and 0 means that nothing was read. The s suffix keeps the text after the
  // NUL, without which the row would be a valid "[]". The lone surrogate is refused at column 8,
  // the closing quote, where its second half should begin.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "unexpected end of the text at line 1 column 0"},
      {R"(["secret)", "unexpected end of the text at line 1 column 8"},
      {"[]\n x", "trailing characters at line 2 column 2"},
      {"[]\0x"s, "invalid JSON at line 1 column 3"},
      {"\xEF\xBB\xBF[]", "invalid JSON at line 1 column 1"},
      {"[1,]", "invalid JSON at line 1 column 4"},
      {"[1e999]", "invalid JSON at line 1 column 6"},
      {"\"\xFF\"", "invalid JSON at line 1 column 2"},
      {R"("\ud800")", "invalid JSON at line 1 column 8"},
      {std::string(1'000'000, '['), "nested more than 128 levels deep"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(error_of(parse(text)), error);
  // Exactly kMaxDepth levels are still accepted.
  EXPECT_TRUE(parse(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')));
}

TEST(Json, FieldsAreCheckedForTypeAndRange) {
  const Value value =
      parse(R"({"big":18446744073709551615,"low":-1,"half":1.0,"none":null})").value();
  const Record record = value.record("a test").value();
  EXPECT_EQ(record.get<std::uint64_t>("big"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(record.get<double>("low"), -1.0);
  EXPECT_FALSE(record.get<std::int64_t>("big"));
  EXPECT_FALSE(record.get<std::uint64_t>("low"));
  // 1.0 is a whole number but was written as a fraction, so it is not taken for an integer.
  EXPECT_FALSE(record.get<std::uint64_t>("half"));
  EXPECT_EQ(error_of(record.get<bool>("other")), "missing field `other`");
  EXPECT_EQ(record.get_or("other", true), true);
  // The fallback is for a missing field; a null that is present is a type error. get_optional does
  // take null as no value, but still refuses a wrong type.
  EXPECT_EQ(error_of(record.get_or("none", true)), "invalid type: null, expected a boolean");
  EXPECT_FALSE(record.get_optional<bool>("none").value());
  EXPECT_FALSE(record.get_optional<bool>("low").has_value());
}

TEST(Json, ARecordHasNoRepeatedKeyAndIsAnArrayOnlyOnRequest) {
  EXPECT_EQ(error_of(parse(R"({"a":1,"b":2,"\u0061":1})")->record("pair")), "duplicate field `a`");

  const Value array = Array{"x", "y"};
  EXPECT_EQ(error_of(array.record("pair")), "invalid type: array, expected pair");
  // The names are matched by position: "b" gets "x" and "a" gets "y".
  EXPECT_EQ(array.record("pair", {"b", "a"})->get<std::string>("a"), "y");
  EXPECT_EQ(error_of(array.record("triple", {"a", "b", "c"})),
            "invalid length 2, expected triple with 3 elements");
}

}  // namespace
}  // namespace velmorak::json
