/*
 * Runs one viewer session at a time and connects it to the test's thread by three channels:
 * commands go in, outputs come out, and a single result follows at the end. The ways to connect
 * differ only in the options they hand to `start`. Outputs move from their channel to a queue when
 * the test asks for them, and those it did not ask for stay queued.
 */
#include "support/test_viewer.h"

#include "os/random.h"
#include "proto/pairing_link.h"
#include "proto/ticket.h"

namespace velmorak::test {
namespace {

// Both parameters are taken by value, since the detached coroutine runs on after `start` has
// returned.
Task<> report(Task<viewer::SessionResult> session, OneShotSender<viewer::SessionResult> end) {
  const viewer::SessionResult result = co_await session;
  end.send(result);
}

}  // namespace

TestViewer::TestViewer(std::string name)
    : secret_key_(os::random_bytes_32()), identity_{os::random_bytes<16>(), std::move(name)} {}

TestViewer::~TestViewer() { close(); }

void TestViewer::connect(const proto::EndpointAddr& host) { start(options_for(host)); }

void TestViewer::pair_by_link(std::string_view link) {
  const proto::PairingLink parsed = proto::parse_pairing_link(link).value();
  viewer::SessionOptions options = options_for(proto::parse_ticket(parsed.ticket).value());
  options.link_token = parsed.token;
  start(std::move(options));
}

void TestViewer::pair_by_code(const proto::EndpointAddr& host) {
  viewer::SessionOptions options = options_for(host);
  options.by_request = true;
  start(std::move(options));
}

viewer::SessionOptions TestViewer::options_for(const proto::EndpointAddr& host) const {
  return {.host = host, .secret_key = secret_key_, .identity = identity_};
}

void TestViewer::start(viewer::SessionOptions options) {
  // The old session has to end before its result and outputs are cleared. A result left in place
  // would make `wait_for_end` answer for the new session with the old one's end.
  close();
  result_.reset();
  unread_.clear();

  auto commands = channel<viewer::SessionCommand>();
  auto outputs = channel<viewer::SessionOutput>();
  auto end = oneshot<viewer::SessionResult>();
  commands_ = std::move(commands.first);
  outputs_ = std::move(outputs.second);
  end_ = std::move(end.second);

  // The sink owns the sender, so the channel closes once the session lets go of the sink, and a
  // wait for outputs need not last until its deadline.
  auto sink = [sender = std::move(outputs.first)](viewer::SessionOutput output) {
    sender.try_send(std::move(output));
  };
  auto session =
      viewer::run_session(std::move(options), std::move(commands.second), std::move(sink));
  runtime_.spawn(report(std::move(session), std::move(end.first))).detach();
}

void TestViewer::send(proto::Message message) {
  commands_.try_send(viewer::command::Send{std::move(message)});
}

void TestViewer::select_display(std::uint32_t id) {
  commands_.try_send(viewer::command::SelectDisplay{id});
}

void TestViewer::confirm_code() { commands_.try_send(viewer::command::ConfirmCode{}); }

// A deadline of now collects what is already in the channel.
const std::deque<viewer::SessionOutput>& TestViewer::unread() {
  while (receive_output(Clock::now())) continue;
  return unread_;
}

std::optional<viewer::SessionResult> TestViewer::wait_for_end() {
  // The channel delivers its result once, so it is stored for later calls. After a wait that ran
  // out nothing is stored, and another call waits again. Before the first session there is nothing
  // to wait for.
  if (end_ && !result_) {
    if (auto ended = end_->receive_blocking_until(Clock::now() + kPatience)) result_ = *ended;
  }
  return result_;
}

std::optional<viewer::SessionResult> TestViewer::close() {
  // Replacing the sender closes the command channel, which tells the session to end.
  commands_ = {};
  return wait_for_end();
}

bool TestViewer::receive_output(Instant deadline) {
  if (!outputs_) return false;
  auto output = outputs_->receive_blocking_until(deadline);
  if (output) unread_.push_back(*std::move(output));
  return output.has_value();
}

}  // namespace velmorak::test
