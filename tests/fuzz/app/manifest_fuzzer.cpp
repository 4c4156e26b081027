#include "app/update/manifest.h"
#include "base/build_settings.h"
#include "base/bytes.h"
#include "base/json.h"
#include "base/text.h"
#include "fuzz/require.h"

using namespace velmorak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto offer = app::parse_manifest(text_of({data, size}), "0.1.4");
  if (!offer) return 0;

  REQUIRE(app::parse_version(offer->version) > app::parse_version("0.1.4"));
  // Whatever else the address holds, a browser must not be able to read another host out of it.
  REQUIRE(ascii_lower(offer->url).contains(build_settings::kUpdateHost));
  REQUIRE(!offer->url.contains('\\'));
  REQUIRE(app::parse_manifest(json::write(json::Array{offer->version, offer->url}), "0.1.4") ==
          offer);
  return 0;
}
