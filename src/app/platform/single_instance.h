#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

// One app per user: a second start hands its link to the first and exits.

namespace velmorak::app {

// True when this process is the first. It then holds the lock for the rest of its life.
Result<bool> acquire_single_instance();

// In the second instance. An empty link means none.
Result<> hand_over_to_running_app(std::string_view link);

// In the first instance, on the UI thread. From then on `on_text` gets what each second start hands
// over, as valid UTF-8 and on any thread. A failure is logged, and the program runs on.
void create_handover_window(std::function<void(std::string)> on_text);

}  // namespace velmorak::app
