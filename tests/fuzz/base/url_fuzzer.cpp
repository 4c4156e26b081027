#include "base/bytes.h"
#include "base/url.h"
#include "fuzz/require.h"

using namespace velmorak;

// A URL's text names the place that its parts name, whether it stood alone or in a redirect.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url base = Url::parse("https://a.example/b/c?d").value();
  const std::string_view text = text_of({data, size});
  for (const Result<Url>& url : {Url::parse(text), base.resolve(text)}) {
    if (!url) continue;
    const auto again = Url::parse(url->text);
    REQUIRE(again && again->text == url->text && again->origin() == url->origin());
  }
  return 0;
}
