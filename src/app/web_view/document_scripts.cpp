#include "app/web_view/document_scripts.h"

#include <fmt/format.h>

namespace velmorak::app {
namespace {

// Left to itself the engine would open a file or a link that is dropped on the window.
constexpr std::string_view kRefuseDrops = R"(
  for (const type of ["dragover", "drop"]) {
    addEventListener(type, (event) => {
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
    }, true);
  })";

std::string in_top_document(std::string_view script) {
  return fmt::format("if (window === window.top) {{\n{}\n}}", script);
}

}  // namespace

std::vector<std::string> document_scripts(std::string_view bridge,
                                          std::span<const std::string_view> scripts) {
  std::vector all{in_top_document(bridge), in_top_document(kRefuseDrops)};
  for (const std::string_view script : scripts) all.push_back(in_top_document(script));
  return all;
}

}  // namespace velmorak::app
