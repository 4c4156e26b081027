#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/page/invite.h"
#include "base/bytes.h"
#include "proto/message.h"

// What the program tells the page, as JSON texts. Most are objects told apart by their key "s".

namespace velmorak::app {

struct HostEntry {
  std::string key;
  std::string name;
  // The host takes pairing by code.
  bool pair = false;

  bool operator==(const HostEntry&) const = default;
};

std::string hosts_event_json(std::span<const HostEntry> paired, std::span<const HostEntry> nearby);
std::string fullscreen_event_json(bool on);
std::string update_event_json(std::string_view version, std::string_view url);
std::string launched_event_json();

// The course of a session.
std::string step_event_json(std::string_view step);
std::string pair_code_event_json(std::string_view code);
std::string admitted_event_json(std::string_view host_name);
std::string video_event_json();
std::string host_message_event_json(const proto::Message& message);
std::string stats_event_json(double rtt_ms, std::optional<double> mbps, std::uint64_t dropped);

// A connection that failed outside a session, within one, and because another device took over.
std::string failure_event_json(std::string_view kind, std::string_view detail);
std::string session_failure_event_json(std::string_view kind, std::string_view detail,
                                       std::optional<std::string_view> step);
std::string replaced_event_json(std::string_view by, std::string_view detail);

// Answers to the page's questions.
std::string invite_message_json(const PendingInvite& invite, std::uint64_t id);
std::string invite_error_json(std::optional<std::string_view> error, std::uint64_t id);
std::string open_pairing_answer_json(bool ok, std::uint64_t id);

// {"t":handed over,"p":now,"d":"base64"} and {"ping":now}, in wall-clock microseconds.
std::string video_frame_json(std::uint64_t handed_micros, ByteView access_unit);
std::string ping_json();

// {"mark":amount}, which PageBacklog's script sends back.
std::string mark_json(std::uint64_t mark);

}  // namespace velmorak::app
