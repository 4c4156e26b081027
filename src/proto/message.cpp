#include "proto/message.h"

#include "base/overloaded.h"
#include "proto/schema.h"

namespace velmorak::proto {
namespace {

// Writes the fields that `schema::fields` hands it as "name: value, name: value".
class FieldPrinter {
 public:
  static std::string print(std::string_view name, const auto& record) {
    FieldPrinter printer;
    schema::fields(printer, record);
    return printer.finish(name);
  }

  [[nodiscard]] std::string finish(std::string_view name) const {
    if (fields_.empty()) return std::string(name);
    return fmt::format("{} {{ {} }}", name, fmt::join(fields_, ", "));
  }

  void operator()(std::string_view name, const auto& field, std::string_view /*label*/ = {}) {
    fields_.push_back(fmt::format("{}: {}", name, show(field)));
  }

 private:
  static std::string show(schema::Number auto number) { return fmt::to_string(+number); }
  static std::string show(float number) { return fmt::to_string(number); }
  static std::string show(bool flag) { return fmt::to_string(flag); }
  static std::string show(Modifiers modifiers) { return show(modifiers.bits); }
  static std::string show(const std::string& text) { return fmt::format("{:?}", text); }
  static std::string show(ByteView bytes) { return to_hex(bytes); }
  static std::string show(const Bytes& data) { return fmt::format("{} bytes", data.size()); }
  static std::string show(const std::vector<DisplayInfo>& list) { return describe_displays(list); }

  static std::string show(schema::Enum auto value) {
    return schema::names(value).at(std::to_underlying(value));
  }

  static std::string show(const schema::Record auto& record) {
    return print(schema::record_name(record), record);
  }

  static std::string show(const RedundantAudio& audio) {
    return fmt::format("RedundantAudio {{ pts_micros: {}, data: {} }}", audio.pts_micros,
                       show(audio.data));
  }

  template <class T>
  static std::string show(const std::optional<T>& value) {
    return value ? show(*value) : "none";
  }

  std::vector<std::string> fields_;
};

}  // namespace

std::string_view type_name(const Message& message) { return schema::kTypes[message.index()].name; }

std::string describe(const Message& message) {
  const auto print = [&](const auto& any) { return FieldPrinter::print(type_name(message), any); };
  const auto print_without_token = [&](const Pair& pair) {
    return print(Pair{"(hidden)", pair.node_id});
  };
  // Its fields are declared in another order than they travel in.
  const auto print_audio = [&](const AudioFrame& frame) {
    FieldPrinter printer;
    printer("header", frame.header);
    printer("data", frame.data);
    printer("previous", frame.previous);
    return printer.finish(type_name(message));
  };
  return std::visit(Overloaded{print, print_without_token, print_audio}, message);
}

std::string describe_displays(std::span<const DisplayInfo> displays) {
  std::vector<std::string> texts;
  for (const DisplayInfo& display : displays) {
    texts.push_back(FieldPrinter::print(schema::record_name(display), display));
  }
  return fmt::format("[{}]", fmt::join(texts, ", "));
}

std::string_view describe(Os os) { return schema::names(os).at(std::to_underlying(os)); }

std::string_view describe(Role role) { return schema::names(role).at(std::to_underlying(role)); }

}  // namespace velmorak::proto
