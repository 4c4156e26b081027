#pragma once

#include <pthread.h>

#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/result.h"

namespace velmorak {

// Names the calling thread for debuggers and profilers.
inline void set_thread_name(std::string_view name) {
  constexpr std::size_t kLongestName = 15;
  pthread_setname_np(pthread_self(), std::string(name.substr(0, kLongestName)).c_str());
}

// Starts a named thread that nobody joins, so `body` must own everything that it uses.
template <class Body>
Result<> start_detached_thread(std::string_view name, Body body) {
  try {
    std::thread([name = std::string(name), body = std::move(body)]() mutable {
      set_thread_name(name);
      body();
    }).detach();
  } catch (const std::system_error& error) {
    return fail("{}", error.what());
  }
  return {};
}

}  // namespace velmorak
