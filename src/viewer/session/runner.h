#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/clock.h"
#include "base/task.h"
#include "p2p/secret_key.h"
#include "proto/endpoint_addr.h"
#include "viewer/session/command.h"
#include "viewer/session/error.h"
#include "viewer/session/identity.h"
#include "viewer/session/output.h"

namespace velmorak::viewer {

struct SessionOptions {
  proto::EndpointAddr host;
  p2p::SecretKey secret_key;
  Identity identity;
  // With neither of these two, the host is expected to know this viewer.
  std::optional<std::string> link_token;
  bool by_request = false;

  Duration connect_limit = 10s;
  Duration write_limit = 20s;  // For each frame.
};

// Takes each output, in order, on the session's runtime. It must not block.
using OutputSink = std::function<void(SessionOutput)>;

// Carries one session from binding an endpoint of its own to closing it. Closing `commands` ends
// the session without an error, after what was sent before has been passed on.
Task<SessionResult> run_session(SessionOptions options, Receiver<SessionCommand> commands,
                                OutputSink sink);

// The address of a host of which only the node id is known.
[[nodiscard]] Result<proto::EndpointAddr> parse_computer_id(std::string_view text);

}  // namespace velmorak::viewer
