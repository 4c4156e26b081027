/*
 * Parses what the page sends, in two separate steps. parse_request turns a JSON text into a
 * Request by its tag, with a reader for each shape of fields. The frame inside a Send stays
 * undecoded base64 until decode_page_frame is called on it, which also limits the message types.
 * Failures travel as Result inside; parse_request drops the reason, while decode_page_frame passes
 * it on.
 */
#include "app/page/request.h"

#include "base/base64.h"
#include "base/json.h"
#include "proto/frame.h"

namespace velmorak::app {
namespace {

Result<Request> read_connect(const json::Record& fields) {
  request::Connect connect;
  ASSIGN_OR_RETURN(connect.key, fields.get<std::string>("key"));
  ASSIGN_OR_RETURN(connect.name, fields.get<std::string>("name"));
  // Both flags may be missing and then count as false, whereas a missing key or name fails the
  // whole request.
  ASSIGN_OR_RETURN(connect.pair, fields.get_or("pair", false));
  ASSIGN_OR_RETURN(connect.request, fields.get_or("request", false));
  return connect;
}

Result<Request> read_invite(const json::Record& fields) {
  request::Invite invite;
  ASSIGN_OR_RETURN(invite.id, fields.get<std::uint64_t>("id"));
  // May be missing without an error; the empty value is what asks for the clipboard.
  ASSIGN_OR_RETURN(invite.link, fields.get_optional<std::string>("link"));
  return invite;
}

Result<Request> read_viewport(const json::Record& fields) {
  request::Viewport box;
  ASSIGN_OR_RETURN(box.x, fields.get<double>("x"));
  ASSIGN_OR_RETURN(box.y, fields.get<double>("y"));
  ASSIGN_OR_RETURN(box.w, fields.get<double>("w"));
  ASSIGN_OR_RETURN(box.h, fields.get<double>("h"));
  return box;
}

// A request that has one field.
template <class Kind, class Field>
Result<Request> read_single(const json::Record& fields, std::string_view name) {
  ASSIGN_OR_RETURN(Field value, fields.get<Field>(name));
  // Braces fill the first member of Kind and reject a narrowing conversion, so Field has to fit
  // that member: {"s":"launch","id":7} becomes Launch{7}.
  return Kind{std::move(value)};
}

Result<Request> read_request(std::string_view body) {
  ASSIGN_OR_RETURN(const auto value, json::parse(body));
  ASSIGN_OR_RETURN(const auto fields, value.record("enum Request"));
  // Read before the other fields, because the tag decides which of them are required. Fields that
  // a request does not use are not looked at.
  ASSIGN_OR_RETURN(const auto tag, fields.get<std::string>("s"));

  if (tag == "connect") return read_connect(fields);
  if (tag == "confirmpaircode") return request::ConfirmPairCode{};
  if (tag == "send") return read_single<request::Send, std::string>(fields, "b");
  if (tag == "close") return request::Close{};
  if (tag == "hosts") return request::Hosts{};
  if (tag == "update") return request::Update{};
  if (tag == "forget") return read_single<request::Forget, std::string>(fields, "key");
  if (tag == "invite") return read_invite(fields);
  if (tag == "launch") return read_single<request::Launch, std::uint64_t>(fields, "id");
  if (tag == "fullscreen") return request::Fullscreen{};
  if (tag == "openpairing") return read_single<request::OpenPairing, std::uint64_t>(fields, "id");
  if (tag == "viewport") return read_viewport(fields);
  return fail("unknown variant");
}

template <class... Kinds>
bool is_one_of(const proto::Message& message) {
  // True if the message holds one of the listed types; the fold stops at the first match.
  return (std::holds_alternative<Kinds>(message) || ...);
}

}  // namespace

std::optional<Request> parse_request(std::string_view body) {
  auto request = read_request(body);
  // Bad JSON, an unknown tag and a missing field all look the same to the caller.
  if (!request) return std::nullopt;
  return *std::move(request);
}

Result<proto::Message> decode_page_frame(std::string_view b) {
  using namespace proto;
  ASSIGN_OR_RETURN(const Bytes frame, from_base64(b));
  auto message = decode_frame(frame);
  if (!message) return fail("{}", message.error());
  // A list of what is allowed, so a message type added to the protocol is refused here until it is
  // named. The check needs the decoded message, as the type is not known from the base64 text.
  if (!is_one_of<SelectDisplay, PointerMove, PointerButton, Scroll, Key, Text, Action,
                 KeyboardLayout>(*message)) {
    return fail("not the page's to send: {}", type_name(*message));
  }
  return *std::move(message);
}

}  // namespace velmorak::app
