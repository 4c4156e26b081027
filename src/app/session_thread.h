#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/page/invite.h"
#include "app/user_event.h"
#include "base/channel.h"
#include "viewer/session/runner.h"

// Each connection runs on a thread of its own, so that the UI thread never waits for the network.

namespace velmorak::app {

// Carries a session to its end, blocking the calling thread.
using SessionBody = std::function<viewer::SessionResult(
    viewer::SessionOptions, Receiver<viewer::SessionCommand>, viewer::OutputSink)>;

// The program's SessionBody: looks for the host on the local network, and connects.
viewer::SessionResult dial_and_run(viewer::SessionOptions options,
                                   Receiver<viewer::SessionCommand> commands,
                                   viewer::OutputSink sink);

// Whom to dial and as whom. The host comes from the invite, from its key alone when pairing by
// request, or else from the paired hosts.
Result<viewer::SessionOptions> session_options(const std::filesystem::path& data_folder,
                                               const std::string& key,
                                               const std::optional<PendingInvite>& invite,
                                               bool by_request);

struct SessionThread {
  // The session ends with the last copy of this.
  Sender<viewer::SessionCommand> commands;
  // Carries nothing, and closes when the thread has finished.
  Receiver<std::monostate> finished;
};

// The thread posts a `Session` event for each output, and then one `SessionEnded`.
Result<SessionThread> spawn_session_thread(SessionBody body, viewer::SessionOptions options,
                                           std::uint64_t session_id, EventProxy send_user_event);

}  // namespace velmorak::app
