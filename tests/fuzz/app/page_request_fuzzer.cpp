/*
 * Feeds arbitrary bytes to the parser of the page's requests, and checks that a frame or link
 * accepted further on can also be written out again.
 */
#include "app/page/invite.h"
#include "app/page/page_events.h"
#include "app/page/request.h"
#include "base/json.h"
#include "fuzz/require.h"
#include "proto/frame.h"

using namespace velmorak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto request = app::parse_request(text_of({data, size}));
  if (!request) return 0;

  if (const auto* send = std::get_if<app::request::Send>(&*request)) {
    // What passes the filter can be sent to the host.
    const auto message = app::decode_page_frame(send->b);
    REQUIRE(!message || proto::encode_message(*message));
  } else if (const auto* invite = std::get_if<app::request::Invite>(&*request)) {
    // A missing link is tried as an empty one. The id comes from the input too, and must not break
    // the JSON.
    const auto pending = app::read_pairing_link(invite->link.value_or(""));
    REQUIRE(!pending || json::parse(app::invite_message_json(*pending, invite->id)));
  }
  return 0;
}
