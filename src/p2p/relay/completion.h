#pragma once

#include <boost/system/error_code.hpp>
#include <memory>
#include <optional>

#include "base/notifier.h"
#include "base/result.h"

namespace velmorak::p2p::relay {

// Lets a task wait for one Asio operation. The task may be cancelled first, so the operation may
// refer to nothing but `operands`, which are kept until it ends.
//
//   Completion connected(socket);
//   socket->async_connect(address, connected.handler());
//   const Result<> result = co_await connected.wait();
class Completion {
  struct State {
    std::shared_ptr<void> operands;
    std::optional<boost::system::error_code> outcome;
    Notifier ended;
  };

 public:
  // One type for every operation, so that each of Beast's templates is compiled once.
  struct Handler {
    void operator()(boost::system::error_code error, std::size_t /*bytes*/ = 0) const {
      state->outcome = error;
      state->ended.notify();
    }

    std::shared_ptr<State> state;
  };

  explicit Completion(std::shared_ptr<void> operands) { state_->operands = std::move(operands); }

  [[nodiscard]] Handler handler() const { return {state_}; }

  Task<Result<>> wait() const {
    if (!state_->outcome) co_await state_->ended.changed_since(state_->ended.version());
    if (*state_->outcome) co_return fail("{}", state_->outcome->message());
    co_return Result<>();
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmorak::p2p::relay
