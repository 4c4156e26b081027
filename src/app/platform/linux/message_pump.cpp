#include "app/platform/message_pump.h"

#include "base/channel.h"

namespace velmorak::app {
namespace {

// The window is another process's, so nothing but a wake ever reaches the UI thread.
class ChannelPump final : public MessagePump {
 public:
  explicit ChannelPump(std::function<void()> on_wake) : on_wake_(std::move(on_wake)) {}

  void wake() override { wakes_.first.try_send({}); }

  void pump(std::optional<Instant> deadline) override {
    if (wakes_.second.receive_blocking_until(deadline.value_or(Instant::max()))) on_wake_();
  }

 private:
  std::function<void()> on_wake_;
  std::pair<Sender<std::monostate>, Receiver<std::monostate>> wakes_ = channel<std::monostate>(1);
};

}  // namespace

Result<std::unique_ptr<MessagePump>> create_message_pump(std::function<void()> on_wake) {
  return std::make_unique<ChannelPump>(std::move(on_wake));
}

}  // namespace velmorak::app
