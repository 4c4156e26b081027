#include "host/send_input/text_pieces.h"

namespace velmorak::host {
namespace {

bool is_high_surrogate(char16_t unit) { return 0xD800 <= unit && unit <= 0xDBFF; }

// Whether a piece may end after `op`.
bool ends_a_character(const InputOp& op) {
  if (const auto* unit = std::get_if<input_op::KeyUnit>(&op)) {
    return !unit->down && !is_high_surrogate(unit->unit);
  }
  const auto* key = std::get_if<input_op::KeyScan>(&op);
  return key && !key->down;
}

}  // namespace

std::vector<std::span<const InputOp>> pieces_of(std::span<const InputOp> ops,
                                                std::size_t characters) {
  std::vector<std::span<const InputOp>> pieces;
  std::size_t begin = 0;
  std::size_t in_piece = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (!ends_a_character(ops[i]) || ++in_piece < characters) continue;
    pieces.push_back(ops.subspan(begin, i + 1 - begin));
    begin = i + 1;
    in_piece = 0;
  }
  if (begin < ops.size()) pieces.push_back(ops.subspan(begin));
  return pieces;
}

}  // namespace velmorak::host
