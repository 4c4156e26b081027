#pragma once

namespace velmorak::app {

// Has the host on this PC show its pairing window, starting it if need be. Blocks for up to ten
// seconds, so it gets a thread of its own. False, after logging why, when that failed.
bool open_pairing_on_host();

}  // namespace velmorak::app
