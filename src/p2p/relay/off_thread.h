#pragma once

#include <functional>
#include <system_error>
#include <thread>

#include "base/channel.h"

namespace velmorak::p2p::relay {

// Waits for a system call that may block for long and cannot be interrupted. Cancelling the task
// abandons the call, so that it holds up no shutdown; `call` must therefore own all that it uses.
template <class T>
Task<Result<T>> off_thread(std::function<Result<T>()> call) {
  auto [sender, receiver] = channel<Result<T>>();
  try {
    std::thread([](const auto& work, const auto& reply) { reply.try_send(work()); },
                std::move(call), std::move(sender))
        .detach();
  } catch (const std::system_error& error) {
    co_return fail("cannot start a thread: {}", error.what());
  }
  auto result = co_await receiver.receive();
  co_return *std::move(result);
}

}  // namespace velmorak::p2p::relay
