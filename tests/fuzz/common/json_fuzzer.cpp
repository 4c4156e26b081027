/*
 * Feeds one input as text to three JSON readers: the general parser, the approved devices and the
 * progress store. When a reader accepts the text, its value is written out and read again, and
 * both readings must be equal.
 */
#include "base/bytes.h"
#include "base/json.h"
#include "common/store/approved_devices.h"
#include "common/store/progress.h"
#include "fuzz/require.h"

using namespace velmorak;
using namespace velmorak::common::store;

// Whatever a reader accepts is written in a form that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = text_of({data, size});
  if (const auto value = json::parse(text)) REQUIRE(json::parse(json::write(*value)) == *value);
  if (const auto devices = parse_devices_json(text)) {
    REQUIRE(parse_devices_json(write_devices_json(*devices)) == devices);
  }
  if (const auto progress = parse_progress_json(text)) {
    REQUIRE(parse_progress_json(write_progress_json(*progress)) == progress);
  }
  return 0;
}
