/*
 * Ties the alternatives of `Message` to type bytes and names, and gives the order of their fields.
 * A visitor such as `PayloadWriter` or `PayloadReader` is passed to `fields`, which hands it one
 * field after another; for a field that is itself a record, the visitor calls `fields` again. The
 * concepts let a visitor treat fields by kind. As both directions walk the same lists, moving,
 * adding or removing a `visit` call changes the wire format for both at once.
 */
#pragma once

#include <array>
#include <concepts>
#include <string_view>
#include <type_traits>

#include "proto/message.h"

// The one description of every message, which the encoder, the decoder and the log all walk.

namespace velmorak::proto::schema {

struct MessageType {
  std::uint8_t byte;
  std::string_view name;
};

// In the order of the alternatives of `Message`. 11 and 12 are reserved.
inline constexpr auto kTypes = std::to_array<MessageType>({
    {1, "Hello"},
    {2, "DisplayList"},
    {3, "SelectDisplay"},
    {4, "Ping"},
    {5, "Pong"},
    {6, "Notice"},
    {7, "Pair"},
    {8, "Paired"},
    {9, "HostInfo"},
    {10, "Wallpaper"},
    {13, "ControlTakenOver"},
    {14, "PairRequest"},
    {15, "PairNonce"},
    {16, "VideoFrame"},
    {17, "RequestKeyframe"},
    {18, "Pause"},
    {19, "Resume"},
    {20, "AudioFrame"},
    {21, "AudioRoute"},
    {32, "PointerMove"},
    {33, "PointerButton"},
    {34, "Scroll"},
    {35, "Key"},
    {36, "Text"},
    {37, "Pen"},
    {38, "Action"},
    {39, "KeyboardLayout"},
});
// Catches a missing or an extra row, but not two rows in the wrong order, so a new message needs
// its row at the position it has in the variant.
static_assert(kTypes.size() == std::variant_size_v<Message>);

// The names of an enum's values, and with that the bytes that are valid for it.
constexpr auto names(Role) { return std::array{"Host", "Client"}; }
// `PayloadReader` accepts a byte when it is below the size of this array: two names make 0 and 1
// valid. The enum's values therefore have to count up from zero without gaps, in the order of the
// names.
constexpr auto names(Os) { return std::array{"MacOs", "Windows"}; }
constexpr auto names(VideoCodec) { return std::array{"H264", "Hevc"}; }
constexpr auto names(AudioCodec) { return std::array{"Opus", "AacEld"}; }
constexpr auto names(AudioRoute) { return std::array{"IPad", "Mac", "Both"}; }
constexpr auto names(Button) { return std::array{"Left", "Right", "Middle"}; }
constexpr auto names(MomentumPhase) { return std::array{"None", "Began", "Changed", "Ended"}; }
constexpr auto names(PenPhase) { return std::array{"Began", "Moved", "Ended", "Hover"}; }
constexpr auto names(ScrollPhase) {
  return std::array{"None", "Began", "Changed", "Ended", "Cancelled"};
}
// Eleven names, so bytes 0 to 10 pass and 11 is refused. A value put in between would shift the
// bytes of those after it.
constexpr auto names(Action) {
  return std::array{"MissionControl",     "AppExpose",       "ShowDesktop", "Launchpad",
                    "NotificationCenter", "SpaceLeft",       "SpaceRight",  "AppSwitcher",
                    "Spotlight",          "PreviousDisplay", "NextDisplay"};
}

template <class T>
concept Enum = std::is_enum_v<T>;

// In C++ `bool` counts as an unsigned integral type. It is kept out here so that it reaches the
// overload of its own, where the reader refuses bytes other than 0 and 1.
template <class T>
concept Number = std::unsigned_integral<T> && !std::same_as<T, bool>;

// The records that stand inside a message.
constexpr auto record_name(const DisplayInfo&) { return "DisplayInfo"; }
constexpr auto record_name(const VideoFrameHeader&) { return "VideoFrameHeader"; }
constexpr auto record_name(const AudioFrameHeader&) { return "AudioFrameHeader"; }
constexpr auto record_name(const ScrollEvent&) { return "ScrollEvent"; }
constexpr auto record_name(const PenSample&) { return "PenSample"; }

// A `record_name` overload is what makes a struct a record, and so makes the visitors descend into
// it. The overloads have to stand above this concept: argument-dependent lookup doesn't search
// `schema` for types that are declared outside it.
template <class T>
concept Record = requires(const T& value) {
  record_name(value);
};

// Dropping `const` lets one `fields` overload serve both directions: the writer passes a const
// message, the reader one that it fills in.
template <class T, class Plain>
concept Is = std::same_as<std::remove_const_t<T>, Plain>;

// `fields` calls `visit(name, field)` in wire order. A field that not all bytes are valid for also
// has the label under which the decoder reports it.

void fields(auto& visit, Is<Hello> auto& hello) {
  visit("device_id", hello.device_id);
  visit("name", hello.name);
  visit("protocol_version", hello.protocol_version);
  visit("role", hello.role, "hello.role");
}

void fields(auto& visit, Is<DisplayInfo> auto& display) {
  visit("id", display.id);
  visit("name", display.name);
  visit("pixel_width", display.pixel_width);
  visit("pixel_height", display.pixel_height);
  visit("scale", display.scale, "displayInfo.scale");
  visit("is_main", display.is_main, "displayInfo.isMain");
}

void fields(auto& visit, Is<Ping> auto& ping) {
  visit("nonce", ping.nonce);
  visit("sent_micros", ping.sent_micros);
}

void fields(auto& visit, Is<Pong> auto& pong) {
  visit("nonce", pong.nonce);
  visit("sent_micros", pong.sent_micros);
  visit("reply_micros", pong.reply_micros);
}

void fields(auto& visit, Is<Pair> auto& pair) {
  visit("secret", pair.secret);
  visit("node_id", pair.node_id);
}

void fields(auto& visit, Is<HostInfo> auto& info) {
  visit("model_identifier", info.model_identifier);
  visit("model_name", info.model_name);
  visit("os_major", info.os_major);
  visit("os_minor", info.os_minor);
  visit("os_patch", info.os_patch);
  visit("shares_wallpaper", info.shares_wallpaper, "hostInfo.sharesWallpaper");
  // Has to stay last. An empty `std::optional<Os>` takes no bytes, and the reader recognises it by
  // the payload ending here.
  visit("os", info.os, "hostInfo.os");
}

void fields(auto& visit, Is<Wallpaper> auto& wallpaper) {
  visit("display_id", wallpaper.display_id);
  visit("revision", wallpaper.revision);
  visit("format", wallpaper.format);
  // Has to stay last: `Bytes` are written without a length, and the reader gives them all that
  // remains of the payload.
  visit("data", wallpaper.data);
}

void fields(auto& visit, Is<VideoFrameHeader> auto& header) {
  visit("display_id", header.display_id);
  visit("sequence", header.sequence);
  visit("pts_micros", header.pts_micros);
  visit("is_keyframe", header.is_keyframe, "videoFrame.isKeyframe");
  visit("codec", header.codec, "videoFrame.codec");
}

void fields(auto& visit, Is<VideoFrame> auto& frame) {
  // The header's fields stand directly before the data, with no length or marker of their own.
  visit("header", frame.header);
  visit("data", frame.data);
}

void fields(auto& visit, Is<AudioFrameHeader> auto& header) {
  visit("sequence", header.sequence);
  visit("pts_micros", header.pts_micros);
  visit("codec", header.codec, "audioFrame.codec");
}

void fields(auto& visit, Is<AudioFrame> auto& frame) {
  visit("header", frame.header);
  // Starts with a 16-bit length, where zero means that there is none. The length counts the data
  // alone: for 100 bytes it says 100, although the timestamp stands between the two. That length
  // is also what separates this field from `data`, which takes the rest.
  visit("previous", frame.previous, "audioFrame.previous");
  visit("data", frame.data);
}

void fields(auto& visit, Is<PointerMove> auto& move) {
  visit("x", move.x, "pointerMove.x");
  visit("y", move.y, "pointerMove.y");
}

void fields(auto& visit, Is<PointerButton> auto& press) {
  visit("button", press.button, "pointerButton.button");
  visit("is_down", press.is_down, "pointerButton.isDown");
}

void fields(auto& visit, Is<ScrollEvent> auto& event) {
  visit("dx", event.dx, "scroll.dx");
  visit("dy", event.dy, "scroll.dy");
  visit("phase", event.phase, "scroll.phase");
  // Checked against its own names: byte 4 is valid for `phase` but refused here.
  visit("momentum_phase", event.momentum_phase, "scroll.momentumPhase");
}

void fields(auto& visit, Is<Key> auto& key) {
  visit("code", key.code);
  visit("is_down", key.is_down, "key.isDown");
  // The reader takes 0 to 63 in this byte and refuses 64 and above.
  visit("modifiers", key.modifiers, "key.modifiers");
}

void fields(auto& visit, Is<PenSample> auto& sample) {
  visit("x", sample.x, "pen.x");
  visit("y", sample.y, "pen.y");
  visit("pressure", sample.pressure, "pen.pressure");
  visit("altitude", sample.altitude, "pen.altitude");
  visit("azimuth", sample.azimuth, "pen.azimuth");
  visit("phase", sample.phase, "pen.phase");
}

// On the wire a 16-bit count, then the fields of one display after another.
void fields(auto& visit, Is<DisplayList> auto& list) { visit("displays", list.displays); }
void fields(auto& visit, Is<SelectDisplay> auto& choice) { visit("id", choice.id); }
void fields(auto& visit, Is<Notice> auto& notice) { visit("text", notice.text); }
void fields(auto& visit, Is<Paired> auto& paired) { visit("ticket", paired.ticket); }
void fields(auto& visit, Is<ControlTakenOver> auto& taken) { visit("by", taken.by); }
void fields(auto& visit, Is<PairRequest> auto& request) { visit("commitment", request.commitment); }
void fields(auto& visit, Is<PairNonce> auto& reveal) { visit("nonce", reveal.nonce); }
// The message is itself an enum, so it is visited whole and not by member. `Action` below works
// the same way.
void fields(auto& visit, Is<AudioRoute> auto& route) { visit("route", route, "audioRoute"); }
void fields(auto& visit, Is<Scroll> auto& scroll) { visit("event", scroll.event); }
void fields(auto& visit, Is<Text> auto& text) { visit("text", text.text); }
void fields(auto& visit, Is<Pen> auto& pen) { visit("sample", pen.sample); }
void fields(auto& visit, Is<Action> auto& action) { visit("action", action, "action"); }
void fields(auto& visit, Is<KeyboardLayout> auto& layout) { visit("id", layout.id); }
// These messages have no payload, so the type byte says everything. A decoder that ends with
// `PayloadReader::finish` refuses any byte that follows as trailing.
void fields(auto&, Is<RequestKeyframe> auto&) {}
void fields(auto&, Is<Pause> auto&) {}
void fields(auto&, Is<Resume> auto&) {}

}  // namespace velmorak::proto::schema
