/*
 * Drives a viewer's session core with random messages, datagrams, video frames, commands and
 * ticks, and checks what it sends to the host and tells the program. The input first picks how the
 * session begins; each step then moves the clock and makes its calls into the core. After a step
 * that succeeds, the queued messages and outputs are drained and compared with flags that record
 * what the steps so far permit. A step that fails ends the run.
 */
#include <fuzzer/FuzzedDataProvider.h>

#include "base/overloaded.h"
#include "fuzz/require.h"
#include "proto/frame.h"
#include "proto/ticket.h"
#include "viewer/session/core.h"

namespace velmorak::viewer {
namespace {

constexpr proto::EndpointId kHost{{1}};
constexpr proto::EndpointId kOther{{3}};

// Plays a host and a user who do anything in any order, and checks what the program is told.
class Session {
 public:
  explicit Session(FuzzedDataProvider& input) : input_(input) {}

  void run() {
    while (input_.remaining_bytes() > 0 && step()) {
      for (const proto::Message& message : core_.take_to_host()) {
        REQUIRE(proto::encode_message(message));
        REQUIRE(!std::holds_alternative<proto::Text>(message) || core_.admitted());
      }
      for (const SessionOutput& output : core_.take_outputs()) check(output);
    }
  }

 private:
  enum class Kind { Known, ByLink, ByRequest, kMaxValue = ByRequest };
  enum class Step { Message, Datagram, Frame, Send, Select, Confirm, Tick, kMaxValue = Tick };

  SessionCore start() const {
    if (kind_ == Kind::ByRequest) return SessionCore::new_pair_request(kHost, kOther, {}, {}, now_);
    return {kHost, {}, kind_ == Kind::ByLink ? std::optional("token") : std::nullopt, now_};
  }

  SessionResult step() {
    // Up to 25.5 s pass on the monotonic clock before a step, while the Unix time moves by 1 ms
    // whatever the input says.
    now_.instant += input_.ConsumeIntegral<std::uint8_t>() * 100ms;
    now_.unix_micros += 1000;
    switch (input_.ConsumeEnum<Step>()) {
      case Step::Message:
        return core_.handle_message(message(), now_);
      case Step::Datagram:
        forged_ = true;
        core_.handle_datagram(bytes_of(input_.ConsumeRandomLengthString()), now_);
        return {};
      case Step::Frame:
        send_frame();
        return {};
      case Step::Send:
        return core_.handle_command(command::Send{proto::Text{}}, now_);
      case Step::Select:
        return core_.handle_command(command::SelectDisplay{small()}, now_);
      case Step::Confirm:
        // A confirmation counts only after a code has been shown. An earlier one still reaches the
        // core, which must not take it as consent.
        trusted_ = trusted_ || code_shown_;
        return core_.handle_command(command::ConfirmCode{}, now_);
      case Step::Tick:
        return core_.tick(now_);
    }
    std::unreachable();
  }

  // Mutations would rarely find a ticket or a nonce, so the messages that matter are ready-made.
  proto::Message message() {
    switch (const auto type = input_.ConsumeIntegralInRange<std::uint8_t>(1, 44)) {
      case 40:
        return proto::Hello{.protocol_version = proto::kProtocolVersion};
      case 41:
        return proto::PairNonce{};
      case 42:
        return proto::Paired{proto::format_ticket({input_.ConsumeBool() ? kHost : kOther})};
      case 43:
        return proto::DisplayList{{{.id = small()}, {.id = small(), .is_main = true}}};
      case 44:
        return proto::Pong{0, small(), input_.ConsumeIntegral<std::uint64_t>()};
      default:
        // Types 1 to 39 get random bytes, and become a Pause when these don't decode.
        return proto::decode_message(type, bytes_of(input_.ConsumeRandomLengthString()))
            .value_or(proto::Pause{});
    }
  }

  // The frame's one byte of data says whether it is a key frame.
  void send_frame() {
    const bool key = input_.ConsumeBool();
    const proto::VideoFrame frame{{small(), 0, input_.ConsumeIntegral<std::uint64_t>(), key},
                                  {key}};
    // Adds 0, 1 or 2, so a frame may reuse the last id, follow it directly or leave a gap that
    // looks like a loss.
    frame_id_ += small();
    const auto datagrams = proto::fragment_message(*proto::encode_message(frame), frame_id_, 24);
    for (const Bytes& datagram : *datagrams) core_.handle_datagram(datagram, now_);
  }

  std::uint32_t small() { return input_.ConsumeIntegralInRange<std::uint32_t>(0, 2); }

  void check(const SessionOutput& told) {
    // A session that begins with a pair request may tell only the code and lost frames until the
    // user has confirmed that code. The other kinds are trusted from the start.
    REQUIRE(trusted_ || std::holds_alternative<output::PairCode>(told) ||
            std::holds_alternative<output::FramesLost>(told));
    const Overloaded checks{
        [&](const output::PairCode&) { REQUIRE(!trusted_ && !std::exchange(code_shown_, true)); },
        [&](const output::Paired& paired) {
          REQUIRE(kind_ != Kind::Known && !std::exchange(paired_, true));
          // message() also makes tickets for kOther, and those must not get as far as the program.
          REQUIRE(proto::parse_ticket(paired.ticket).value().id == kHost);
        },
        [&](const output::Displays&) { decodable_ = false; },
        [&](const output::FramesLost&) { decodable_ = false; },
        [&](const output::VideoFrame& frame) {
          // A frame that isn't a key frame carries the single byte 0. It may come through only if
          // another frame came before it, with no display list or loss in between: key, loss, then
          // 0 fails here, unless a raw datagram was handled earlier.
          REQUIRE(core_.admitted() && (decodable_ || frame.data != Bytes{0} || forged_));
          decodable_ = true;
        },
        [&](const output::Page&) { REQUIRE(core_.admitted()); },
        [](const auto&) {},
    };
    std::visit(checks, told);
  }

  FuzzedDataProvider& input_;
  // The order of these members matters: input_ feeds kind_, and start() reads kind_ and now_ to
  // make core_. Members are initialised in the order of their declaration, so core_ has to stay
  // below the other three.
  const Kind kind_ = input_.ConsumeEnum<Kind>();
  Now now_;
  SessionCore core_ = start();
  std::uint32_t frame_id_ = 0;
  bool trusted_ = kind_ != Kind::ByRequest;
  bool code_shown_ = false;
  bool paired_ = false;
  bool decodable_ = false;
  bool forged_ = false;  // A raw datagram may have made a frame whose data lies.
};

}  // namespace
}  // namespace velmorak::viewer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  velmorak::viewer::Session(input).run();
  return 0;
}
