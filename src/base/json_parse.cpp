#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json.h"

namespace velmorak::json {
namespace {

std::string at_position(std::string_view problem, std::string_view text, std::size_t bytes_read) {
  const std::string_view read = text.substr(0, bytes_read);
  const std::size_t line_start = read.rfind('\n') + 1;
  return fmt::format("{} at line {} column {}", problem, std::ranges::count(read, '\n') + 1,
                     read.size() - line_start);
}

// Builds the value from the events of the library's parser, which does not recurse.
class Builder final : public nlohmann::json::json_sax_t {
 public:
  explicit Builder(std::string_view text) : text_(text) {}

  Result<Value> take() { return std::move(result_); }

  bool null() override { return add(nullptr); }
  bool boolean(bool flag) override { return add(flag); }
  bool number_integer(std::int64_t number) override { return add(number); }
  bool number_unsigned(std::uint64_t number) override { return add(number); }
  bool number_float(double number, const std::string&) override { return add(number); }
  bool string(std::string& text) override { return add(std::move(text)); }
  bool binary(binary_t&) override { return false; }

  bool start_array(std::size_t) override { return open(Array{}); }
  bool end_array() override { return close<Array>(); }
  bool start_object(std::size_t) override { return open(Object{}); }
  bool end_object() override { return close<Object>(); }
  bool key(std::string& key) override {
    std::get<Object>(open_.back()).push_back({std::move(key), {}});
    return true;
  }

  // The library's own message quotes the text.
  bool parse_error(std::size_t bytes_read, const std::string&,
                   const nlohmann::json::exception&) override {
    const char* problem = result_                     ? "trailing characters"
                          : bytes_read > text_.size() ? "unexpected end of the text"
                                                      : "invalid JSON";
    result_ = fail("{}", at_position(problem, text_, bytes_read));
    return false;
  }

 private:
  using Container = std::variant<Array, Object>;

  bool add(Value value) {
    if (open_.empty()) {
      result_ = std::move(value);
    } else if (auto* array = std::get_if<Array>(&open_.back())) {
      array->push_back(std::move(value));
    } else {
      std::get<Object>(open_.back()).back().value = std::move(value);
    }
    return true;
  }

  // Values are destroyed, compared and written recursively, which is why their depth is bounded.
  bool open(Container container) {
    if (open_.size() == kMaxDepth) {
      result_ = fail("nested more than {} levels deep", kMaxDepth);
      return false;
    }
    open_.push_back(std::move(container));
    return true;
  }

  template <class Kind>
  bool close() {
    Value finished(std::get<Kind>(std::move(open_.back())));
    open_.pop_back();
    return add(std::move(finished));
  }

  std::string_view text_;
  std::vector<Container> open_;
  Result<Value> result_ = fail("no value");
};

}  // namespace

Result<Value> parse(std::string_view text) {
  // The library would skip a byte order mark, and take a zero byte for the end of the text.
  const std::size_t stray = text.starts_with("\xEF\xBB\xBF") ? 0 : text.find('\0');
  if (stray != text.npos) return fail("{}", at_position("invalid JSON", text, stray + 1));

  Builder builder(text);
  nlohmann::json::sax_parse(text, &builder);
  return builder.take();
}

}  // namespace velmorak::json
