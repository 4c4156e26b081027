#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "proto/message.h"

// What the page asks of the program: JSON objects, told apart by their key "s". A request with an
// `id` is a question, and its answer carries the same id.

namespace velmorak::app {

namespace request {

struct Connect {
  std::string key;
  std::string name;
  // Pair with the link that the user has confirmed.
  bool pair = false;
  // Pair by the six-digit code.
  bool request = false;
};

struct ConfirmPairCode {};

struct Send {
  // One wire frame for the host, in base64.
  std::string b;
};

struct Close {};
struct Hosts {};
struct Update {};

struct Forget {
  std::string key;
};

// Reads a pairing link: this one, or else the clipboard's.
struct Invite {
  std::uint64_t id = 0;
  std::optional<std::string> link;
};

// Reads the pairing link that the program was started with.
struct Launch {
  std::uint64_t id = 0;
};

struct Fullscreen {};

struct OpenPairing {
  std::uint64_t id = 0;
};

// Where a program that draws the video itself would put it. This one leaves that to the page.
struct Viewport {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

}  // namespace request

using Request =
    std::variant<request::Connect, request::ConfirmPairCode, request::Send, request::Close,
                 request::Hosts, request::Update, request::Forget, request::Invite, request::Launch,
                 request::Fullscreen, request::OpenPairing, request::Viewport>;

// Nothing for any other text.
std::optional<Request> parse_request(std::string_view body);

// Decodes the frame of a `Send`, and refuses every message that is not the page's to send.
Result<proto::Message> decode_page_frame(std::string_view b);

}  // namespace velmorak::app
