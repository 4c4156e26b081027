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

// A std::jthread, or the system's reason for refusing one.
template <class... Args>
Result<std::jthread> start_thread(Args&&... function_and_arguments) {
  try {
    return std::jthread(std::forward<Args>(function_and_arguments)...);
  } catch (const std::system_error& error) {
    return fail("{}", error.what());
  }
}

// Starts a named thread that nobody joins, so `body` must own everything that it uses.
template <class Body>
Result<> start_detached_thread(std::string_view name, Body body) {
  auto thread = start_thread([name = std::string(name), body = std::move(body)]() mutable {
    set_thread_name(name);
    body();
  });
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return {};
}

}  // namespace velmorak
