/*
 * Checks that paired hosts read from JSON are equal after being written out and read again.
 */
#include "base/bytes.h"
#include "fuzz/require.h"
#include "viewer/hosts.h"

using namespace velmorak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto hosts = viewer::parse_paired_hosts_json(text_of({data, size}))) {
    REQUIRE(viewer::parse_paired_hosts_json(write_paired_hosts_json(*hosts)) == hosts);
  }
  return 0;
}
