#pragma once

#include <pthread.h>

#include <string>
#include <string_view>

namespace velmorak {

// Names the calling thread for debuggers and profilers.
inline void set_thread_name(std::string_view name) {
  constexpr std::size_t kLongestName = 15;
  pthread_setname_np(pthread_self(), std::string(name.substr(0, kLongestName)).c_str());
}

}  // namespace velmorak
