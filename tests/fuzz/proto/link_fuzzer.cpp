/*
 * Checks that a pairing link which parses survives being built and parsed again, that a valid
 * UTF-8 name does so too, and that a formatted fingerprint is valid UTF-8 whatever text it came
 * from.
 */
#include "base/bytes.h"
#include "base/text.h"
#include "fuzz/require.h"
#include "proto/pairing_link.h"

using namespace velmorak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(text_of({data, size}));
  if (const auto link = proto::parse_pairing_link(text)) {
    REQUIRE(proto::is_pairing_link(text));
    REQUIRE(proto::parse_pairing_link(build_pairing_link(*link)) == link);
  }

  // No name can break out of its place in the link.
  if (is_valid_utf8(text)) {
    const proto::PairingLink link{"ticket", {}, text, std::string(32, '0')};
    REQUIRE(proto::parse_pairing_link(build_pairing_link(link)) == link);
  }
  REQUIRE(is_valid_utf8(proto::format_fingerprint(text)));
  return 0;
}
