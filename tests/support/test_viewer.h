#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/runtime.h"
#include "support/wait.h"
#include "viewer/session/runner.h"

namespace velmorak::test {

// A viewer without a window: the real session runner on a runtime of its own, driven from the
// test's thread. It keeps its identity from one session to the next; starting one closes the last.
//
//   TestViewer viewer;
//   viewer.pair_by_link(link);
//   ASSERT_TRUE(viewer.next<viewer::output::Displays>());
//   viewer.send(proto::Text{"hello"});
class TestViewer {
 public:
  explicit TestViewer(std::string name = "Test viewer");
  ~TestViewer();

  [[nodiscard]] const proto::EndpointId& id() const { return secret_key_.id(); }

  // None of these waits for the host.
  void connect(const proto::EndpointAddr& host);
  void pair_by_link(std::string_view link);
  void pair_by_code(const proto::EndpointAddr& host);
  [[nodiscard]] viewer::SessionOptions options_for(const proto::EndpointAddr& host) const;
  void start(viewer::SessionOptions options);

  void send(proto::Message message);
  void select_display(std::uint32_t id);
  void confirm_code();

  // Takes the oldest output of this type, leaving those of other types for later. Nothing when the
  // session ends without one, or none comes in time.
  template <class Output>
  std::optional<Output> next() {
    const Instant deadline = Clock::now() + kPatience;
    do {
      const auto found = std::ranges::find_if(
          unread_, [](const auto& output) { return std::holds_alternative<Output>(output); });
      if (found == unread_.end()) continue;
      Output output = std::get<Output>(std::move(*found));
      unread_.erase(found);
      return output;
    } while (receive_output(deadline));
    return std::nullopt;
  }

  // The outputs that have come so far and were not taken.
  const std::deque<viewer::SessionOutput>& unread();

  // How the session ends by itself. Nothing when it does not in time.
  std::optional<viewer::SessionResult> wait_for_end();
  // Ends the session as the user would.
  std::optional<viewer::SessionResult> close();

 private:
  bool receive_output(Instant deadline);

  p2p::SecretKey secret_key_;
  viewer::Identity identity_;
  Runtime runtime_{"test viewer"};
  Sender<viewer::SessionCommand> commands_;
  std::optional<Receiver<viewer::SessionOutput>> outputs_;
  std::optional<Receiver<viewer::SessionResult>> end_;
  std::optional<viewer::SessionResult> result_;
  std::deque<viewer::SessionOutput> unread_;
};

}  // namespace velmorak::test
