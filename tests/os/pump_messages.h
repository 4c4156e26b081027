#pragma once

namespace velmorak::os {

// Runs the calling thread's waiting window messages, on a system that has them.
void pump_messages();

}  // namespace velmorak::os
