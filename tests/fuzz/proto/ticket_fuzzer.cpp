/*
 * Checks that a ticket which parses gives an equal address after being formatted and parsed again.
 */
#include "fuzz/require.h"
#include "proto/ticket.h"

using namespace velmorak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of({data, size});
  if (const auto addr = proto::parse_ticket(text)) {
    REQUIRE(proto::parse_ticket(format_ticket(*addr)) == addr);
  }
  return 0;
}
