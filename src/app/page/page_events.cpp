/*
 * Writes the JSON texts that go to the page. Session and window events go through event(), which
 * adds the tag and leaves quoting to the JSON writer. Frames, pings and marks carry no tag and are
 * formatted by hand from numbers and base64, which need no escaping.
 */
#include "app/page/page_events.h"

#include "base/base64.h"
#include "base/clock.h"
#include "base/json.h"
#include "proto/frame.h"

namespace velmorak::app {
namespace {

std::string event(std::string_view tag, json::Object fields = {}) {
  // Puts the tag ahead of the caller's fields: event("fullscreen", {{"on", true}}) gives an object
  // with "s" first, then "on".
  fields.insert(fields.begin(), {"s", tag});
  return json::write(std::move(fields));
}

json::Array host_list(std::span<const HostEntry> hosts) {
  json::Array list;
  for (const HostEntry& host : hosts) {
    json::Object entry{{"key", host.key}, {"name", host.name}};
    // Left out when false, so the page has to read a missing "pair" as no.
    if (host.pair) entry.push_back({"pair", true});
    list.emplace_back(std::move(entry));
  }
  return list;
}

}  // namespace

std::string hosts_event_json(std::span<const HostEntry> paired, std::span<const HostEntry> nearby) {
  return event("hosts", {{"paired", host_list(paired)}, {"nearby", host_list(nearby)}});
}

std::string fullscreen_event_json(bool on) { return event("fullscreen", {{"on", on}}); }

std::string update_event_json(std::string_view version, std::string_view url) {
  return event("update", {{"version", version}, {"url", url}});
}

std::string launched_event_json() { return event("launched"); }

std::string step_event_json(std::string_view step) { return event("step", {{"step", step}}); }

std::string pair_code_event_json(std::string_view code) {
  return event("paircode", {{"code", code}});
}

std::string admitted_event_json(std::string_view host_name) {
  return event("admitted", {{"hostName", host_name}});
}

std::string video_event_json() { return event("video"); }

std::string host_message_event_json(const proto::Message& message) {
  // What was decoded from the wire always encodes again.
  return event("message", {{"b", to_base64(proto::encode_message(message).value_or(Bytes{}))}});
}

// `mbps` is empty when no rate could be worked out, which differs from a rate of 0.
std::string stats_event_json(double rtt_ms, std::optional<double> mbps, std::uint64_t dropped) {
  const json::Object stats{{"rtt", rtt_ms}, {"mbps", mbps}, {"framesDropped", dropped}};
  return event("stats", {{"stats", stats}});
}

std::string failure_event_json(std::string_view kind, std::string_view detail) {
  return event("failed", {{"kind", kind}, {"detail", detail}});
}

std::string session_failure_event_json(std::string_view kind, std::string_view detail,
                                       std::optional<std::string_view> step) {
  return event("failed", {{"kind", kind}, {"detail", detail}, {"step", step}});
}

// Shares the tag "failed" with the other failures, and is told apart by its kind and the extra
// field "by".
std::string replaced_event_json(std::string_view by, std::string_view detail) {
  return event("failed", {{"kind", "replaced"}, {"by", by}, {"detail", detail}});
}

std::string invite_message_json(const PendingInvite& invite, std::uint64_t id) {
  // The id repeats the one in the page's question, so that the page can match the answer to it.
  return event("invite", {{"id", id},
                          {"key", invite.key},
                          {"name", invite.link.name},
                          {"fingerprint", proto::format_fingerprint(invite.key)}});
}

std::string invite_error_json(std::optional<std::string_view> error, std::uint64_t id) {
  // Has the same tag as a successful answer, but "error" in place of the key, name and
  // fingerprint.
  return event("invite", {{"id", id}, {"error", error}});
}

std::string open_pairing_answer_json(bool ok, std::uint64_t id) {
  return event("openpairing", {{"id", id}, {"ok", ok}});
}

std::string video_frame_json(std::uint64_t handed_micros, ByteView access_unit) {
  // Encoded before the text is formatted, so "p" is read after that work and p - t includes it.
  const std::string data = to_base64(access_unit);
  return fmt::format(R"({{"t":{},"p":{},"d":"{}"}})", handed_micros, unix_time_micros(), data);
}

std::string ping_json() { return fmt::format(R"({{"ping":{}}})", unix_time_micros()); }

// A mark of 1048576 gives {"mark":1048576}. The page's script skips a mark of 0, but PageBacklog
// never issues one, since a mark is due only after a full interval.
std::string mark_json(std::uint64_t mark) { return fmt::format(R"({{"mark":{}}})", mark); }

}  // namespace velmorak::app
