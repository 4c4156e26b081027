#pragma once

// The viewer's dealings with velmorak-host on this same PC.

namespace velmorak::app {

// Starts it in the background, unless VELMORAK_NO_HOST says not to. One that runs already stays.
void start_host();

// Has it show its pairing window, starting it if need be. Blocks for up to ten seconds, so it gets
// a thread of its own. False, after logging why, when that failed.
bool open_pairing_on_host();

}  // namespace velmorak::app
