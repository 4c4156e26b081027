/*
 * Turns messages, datagrams, commands and clock ticks into queued replies for the host and outputs
 * for the program, without touching a socket or reading a clock. A control message first meets the
 * pairing state: it has to be the host's nonce, is held until the user confirms the code, or is
 * processed at once. The first display list to be processed admits the viewer, which opens the way
 * for commands other than the confirmation. Video comes separately, in fragments, and is passed on
 * only from a key frame of the selected display until a loss closes that gate again.
 */
#include "viewer/session/core.h"

#include <algorithm>

#include "base/overloaded.h"
#include "proto/frame.h"
#include "proto/pairing_code.h"
#include "proto/ticket.h"

namespace velmorak::viewer {
namespace {

using Kind = SessionError::Kind;

// The host decides how much it sends before the user confirms the code, so both the count and the
// encoded size are bounded. The 33rd message ends the session, however small.
constexpr std::size_t kMaxHeldMessages = 32;
constexpr std::size_t kMaxHeldBytes = 8 * 1024 * 1024;
constexpr auto kLongestHello = 1s;
constexpr auto kLongestSilence = 20s;
// Shorter than the one-second tick, so that a request that brought no key frame can be repeated on
// the next tick.
constexpr auto kKeyframeRequestInterval = 500ms;
constexpr auto kLongestFragmentGap = 500ms;

// Datagrams that start with this byte are no fragments, and nothing that this viewer uses.
constexpr std::uint8_t kOtherDatagramKind = 1;

SessionResult unreadable(std::string detail) {
  return std::unexpected(SessionError{Kind::Unreadable, std::move(detail)});
}

}  // namespace

// Silence is counted from now, or the first tick would find the host overdue already. pairing_
// starts as Running, its first alternative, so messages are processed from the start.
SessionCore::SessionCore(const proto::EndpointId& host_id, const Identity& identity,
                         const std::optional<std::string>& link_token, Now now)
    : host_id_(host_id), awaiting_paired_(link_token.has_value()), last_heard_(now.instant) {
  to_host_.push_back(proto::Hello{identity.device_id, identity.name, proto::kProtocolVersion,
                                  proto::Role::Client});
  if (link_token) to_host_.push_back(proto::Pair{.secret = *link_token});
}

SessionCore SessionCore::new_pair_request(const proto::EndpointId& host_id,
                                          const proto::EndpointId& own_id,
                                          const proto::Nonce& own_nonce, const Identity& identity,
                                          Now now) {
  SessionCore core(host_id, identity, std::nullopt, now);
  core.to_host_.push_back(proto::PairRequest{proto::pair_commitment(own_id, own_nonce)});
  core.pairing_ = AwaitingNonce{own_id, own_nonce};
  // The constructor saw no token and left this false. Without it tick would ping a quiet host
  // after a second, which the host takes as giving up.
  core.awaiting_paired_ = true;
  return core;
}

SessionResult SessionCore::handle_message(proto::Message message, Now now) {
  last_heard_ = now.instant;
  if (const auto* state = std::get_if<AwaitingNonce>(&pairing_)) {
    return exchange_nonces(*state, message);
  }
  if (auto* state = std::get_if<Holding>(&pairing_)) return hold(*state, std::move(message));
  return process(std::move(message), now);
}

SessionResult SessionCore::handle_command(SessionCommand command, Now now) {
  // The display list that admits us is itself held until the confirmation, so this has to come
  // before the check for admission.
  if (std::holds_alternative<command::ConfirmCode>(command)) return confirm_code(now);
  if (!admitted_) return {};
  if (auto* send = std::get_if<command::Send>(&command)) {
    to_host_.push_back(std::move(send->message));
  } else if (const auto id = std::get<command::SelectDisplay>(command).id; has_display(id)) {
    select_display(id, now.instant);
  }
  return {};
}

void SessionCore::handle_datagram(ByteView datagram, Now now) {
  last_heard_ = now.instant;
  if (!datagram.empty() && datagram.front() == kOtherDatagramKind) return;
  // Only fragments move this time, so the other kind of datagram cannot hide a stalled frame from
  // tick.
  last_fragment_ = now.instant;
  const auto complete = reassembler_.push(datagram);
  if (!complete) return;
  // Losses are noted before the frame that revealed them is looked at. The other way round, a
  // frame that builds on missing ones would be shown, and a key frame's all-clear would be undone.
  if (complete->skipped > 0) note_lost_frames(complete->skipped, now.instant);

  auto message = proto::decode_frame(complete->frame);
  if (auto* frame = message ? std::get_if<proto::VideoFrame>(&*message) : nullptr) {
    on_video_frame(std::move(*frame));
  } else {
    note_lost_frames(1, now.instant);
  }
}

SessionResult SessionCore::tick(Now now) {
  // No limit on silence applies before admission, so comparing the code may take longer than 20
  // seconds.
  if (!admitted_) {
    // A host that has forgotten this viewer waits in silence for it to pair, and would pass for
    // one that is switched off. It takes any other message as giving up, and closes.
    const bool unanswered = !host_name_ && now.instant - last_heard_ >= kLongestHello;
    if (unanswered && !awaiting_paired_) send_ping(now.unix_micros);
    return {};
  }
  if (now.instant - last_heard_ > kLongestSilence) {
    return std::unexpected(SessionError{Kind::StoppedAnswering});
  }
  send_ping(now.unix_micros);
  // A loss shows when a later frame completes, but a screen that has gone still sends none.
  if (reassembler_.buffered_bytes() > 0 && now.instant - last_fragment_ >= kLongestFragmentGap) {
    awaiting_keyframe_ = true;
  }
  // The flag stays up until a key frame arrives, so a request or a key frame that got lost is made
  // good by asking again.
  if (awaiting_keyframe_) request_keyframe_unless_recent(now.instant);
  return {};
}

SessionResult SessionCore::exchange_nonces(const AwaitingNonce& state,
                                           const proto::Message& message) {
  const auto* host = std::get_if<proto::PairNonce>(&message);
  // The host's first message has to be its nonce; even a Hello ahead of it ends the session.
  if (!host) return unreadable("pairRequest: not the host's nonce");
  to_host_.push_back(proto::PairNonce{state.own_nonce});
  outputs_.push_back(
      output::PairCode{proto::pair_code(state.own_id, host_id_, state.own_nonce, host->nonce)});
  // This destroys the AwaitingNonce that `state` refers to, so it has to follow the last use of
  // it.
  pairing_ = Holding{};
  return {};
}

// Messages count by their encoded size: with 5 MiB held, another 4 MiB ends the session. A second
// nonce is refused because the code has already been computed from the first.
SessionResult SessionCore::hold(Holding& state, proto::Message message) {
  if (std::holds_alternative<proto::PairNonce>(message) || state.held.size() == kMaxHeldMessages) {
    return unreadable("pairRequest: out of order");
  }
  const auto frame = proto::encode_message(message);
  if (!frame || state.held_bytes + frame->size() > kMaxHeldBytes) {
    return unreadable("pairRequest: too much held");
  }
  state.held_bytes += frame->size();
  state.held.push_back(std::move(message));
  return {};
}

SessionResult SessionCore::confirm_code(Now now) {
  auto* state = std::get_if<Holding>(&pairing_);
  // Confirming twice, or with no code shown, changes nothing.
  if (!state) return {};
  auto held = std::move(state->held);
  // The messages are moved out first because this destroys their owner. It has to happen before
  // the replay, or handle_message would hold them all over again.
  pairing_ = Running{};
  for (proto::Message& message : held) RETURN_IF_ERROR(handle_message(std::move(message), now));
  return {};
}

SessionResult SessionCore::process(proto::Message message, Now now) {
  SessionResult result;
  const Overloaded handlers{
      [&](proto::Hello& hello) { result = on_hello(hello); },
      [&](proto::Paired& paired) { result = on_paired(paired); },
      [&](proto::DisplayList& list) { on_display_list(std::move(list), now); },
      [&](proto::Ping& ping) {
        to_host_.push_back(proto::Pong{ping.nonce, ping.sent_micros, now.unix_micros});
      },
      [&](proto::Pong& pong) { on_pong(pong, now); },
      [&](proto::Notice& notice) { outputs_.push_back(output::Notice{std::move(notice.text)}); },
      [&](proto::HostInfo& info) {
        if (!admitted_) return;
        // The system has to be read before the next line moves `info` away.
        if (info.os) outputs_.push_back(output::HostOs{*info.os});
        outputs_.push_back(output::Page{std::move(info)});
      },
      [&](proto::Wallpaper& wallpaper) {
        if (admitted_) outputs_.push_back(output::Page{std::move(wallpaper)});
      },
      [&](proto::ControlTakenOver& taken) {
        result = std::unexpected(SessionError{Kind::TakenOver, std::move(taken.by)});
      },
      [](auto& /*not_for_a_viewer*/) {},
  };
  std::visit(handlers, message);
  return result;
}

SessionResult SessionCore::on_hello(const proto::Hello& hello) {
  if (hello.protocol_version != proto::kProtocolVersion) {
    return std::unexpected(SessionError{.kind = Kind::Version, .version = hello.protocol_version});
  }
  if (!host_name_) {
    host_name_ = hello.name;
    outputs_.push_back(output::HostName{hello.name});
  }
  return {};
}

SessionResult SessionCore::on_paired(const proto::Paired& paired) {
  // A Paired that was not awaited, or a second one, is ignored and never reaches the program.
  if (!awaiting_paired_) return {};
  const auto addr = proto::parse_ticket(paired.ticket);
  if (!addr) return unreadable(fmt::format("paired: {}", addr.error()));
  if (addr->id != host_id_) return std::unexpected(SessionError{Kind::WrongHost});
  awaiting_paired_ = false;
  outputs_.push_back(output::Paired{host_name_.value_or(""), paired.ticket});
  return {};
}

void SessionCore::on_display_list(proto::DisplayList list, Now now) {
  displays_ = std::move(list.displays);
  // Only the first list finds the flag down. Its ping does not wait for the next tick, so the
  // clock offset is known sooner.
  if (!std::exchange(admitted_, true)) send_ping(now.unix_micros);
  // The display that is shown is selected anew too: a host sends a list when its video has ended.
  if (const auto id = choose_display()) select_display(*id, now.instant);
}

void SessionCore::on_pong(const proto::Pong& pong, Now now) {
  clock_.add_sample(pong.sent_micros, pong.reply_micros, now.unix_micros);
  if (const auto rtt = clock_.last_rtt()) outputs_.push_back(output::Rtt{*rtt});
}

void SessionCore::on_video_frame(proto::VideoFrame frame) {
  // An empty selection equals no id, so this drops frames that come before the first selection as
  // well as late ones from another display.
  if (frame.header.display_id != selected_display_) return;
  if (frame.header.is_keyframe) awaiting_keyframe_ = false;
  if (awaiting_keyframe_) return;

  output::VideoFrame shown{.data = std::move(frame.data)};
  if (const auto offset = clock_.clock_offset()) {
    // The offset is how far the host's clock is ahead. A picture stamped 1,000,000 with an offset
    // of 5,000 was taken at 995,000 on our clock; with -5,000 the unsigned subtraction wraps round
    // to 1,005,000.
    shown.capture_micros = frame.header.pts_micros - static_cast<std::uint64_t>(*offset);
  }
  outputs_.push_back(std::move(shown));
}

bool SessionCore::has_display(std::uint32_t id) const {
  return std::ranges::find(displays_, id, &proto::DisplayInfo::id) != displays_.end();
}

std::optional<std::uint32_t> SessionCore::choose_display() const {
  if (displays_.empty()) return std::nullopt;
  // A selection outlasts a new list that still has its id. With 7 selected and a list of 3 and 5,
  // the main one is chosen, or 3 if neither is main.
  if (selected_display_ && has_display(*selected_display_)) return selected_display_;
  const auto main = std::ranges::find_if(displays_, &proto::DisplayInfo::is_main);
  return main == displays_.end() ? displays_.front().id : main->id;
}

void SessionCore::select_display(std::uint32_t id, Instant now) {
  selected_display_ = id;
  awaiting_keyframe_ = true;
  // The request below skips the rate limit but counts towards it, so a loss right after the switch
  // does not ask twice.
  last_keyframe_request_ = now;
  to_host_.push_back(proto::SelectDisplay{id});
  to_host_.push_back(proto::RequestKeyframe{});
  outputs_.push_back(output::Displays{displays_, id});
}

void SessionCore::send_ping(std::uint64_t unix_micros) {
  to_host_.push_back(proto::Ping{++ping_counter_, unix_micros});
}

void SessionCore::note_lost_frames(std::uint64_t count, Instant now) {
  outputs_.push_back(output::FramesLost{count});
  awaiting_keyframe_ = true;
  request_keyframe_unless_recent(now);
}

// A key frame is large, so asking for one at every loss would cause the next.
void SessionCore::request_keyframe_unless_recent(Instant now) {
  if (last_keyframe_request_ && now - *last_keyframe_request_ < kKeyframeRequestInterval) return;
  last_keyframe_request_ = now;
  to_host_.push_back(proto::RequestKeyframe{});
}

}  // namespace velmorak::viewer
