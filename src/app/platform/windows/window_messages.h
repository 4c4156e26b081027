#pragma once

#include <windows.h>

namespace velmorak::app {

// Dispatches one of the thread's posted messages. False when there was none; messages that other
// threads sent may have been handled even then.
inline bool dispatch_message() {
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

// Sleeps until a message comes that `dispatch_message` has not yet looked at, so call that first.
// The engine's window is a child of ours in another process, which makes the two share their input
// queue: waiting for any input at all (MWMO_INPUTAVAILABLE) would spin on what is the engine's.
inline void wait_for_message(DWORD milliseconds) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

}  // namespace velmorak::app
