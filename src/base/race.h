#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "base/runtime.h"

namespace velmorak {

namespace detail {

template <class... T>
struct Race : std::suspend_always {
  explicit Race(Task<T>... entrants) : tasks(std::move(entrants)...) {}

  bool await_suspend(std::coroutine_handle<> caller) {
    return std::apply([caller](auto&... task) { return (task.await_suspend(caller) && ...); },
                      tasks);
  }

  template <std::size_t kIndex = 0>
  std::variant<TaskValue<T>...> winner() {
    auto& task = std::get<kIndex>(tasks);
    if constexpr (kIndex + 1 < sizeof...(T)) {
      if (!task.done()) return winner<kIndex + 1>();
    }
    return std::variant<TaskValue<T>...>(std::in_place_index<kIndex>, task.take());
  }

  std::tuple<Task<T>...> tasks;
};

}  // namespace detail

// Waits for the first of `tasks` to end and cancels the others; the result's index names the
// winner. The tasks start in order, so of those that are ready at once the earliest wins and the
// later ones never run. A loser has not ended, so it has taken nothing from a channel or a stream.
template <class... T>
Task<std::variant<TaskValue<T>...>> race(Task<T>... tasks) {
  detail::Race<T...> entrants(std::move(tasks)...);
  co_await entrants;
  co_return entrants.winner();
}

// The task's result, or nothing when the deadline came first and cancelled it.
template <class T>
Task<std::optional<TaskValue<T>>> timeout_at(Instant deadline, Task<T> task) {
  auto first = co_await race(std::move(task), sleep_until(deadline));
  if (first.index() != 0) co_return std::nullopt;
  co_return std::optional<TaskValue<T>>(std::in_place, std::get<0>(std::move(first)));
}

template <class T>
Task<std::optional<TaskValue<T>>> timeout(Duration limit, Task<T> task) {
  return timeout_at(Clock::now() + limit, std::move(task));
}

// The entrant of a race that has nothing to wait for this time.
template <class T = void>
Task<T> never() {
  for (;;) co_await std::suspend_always{};
}

}  // namespace velmorak
