#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"
#include "proto/device_id.h"

// What viewer and host say to each other. An enumerator's position is its byte on the wire, so new
// ones go at the end. docs/protocol.md has the layouts.

namespace velmorak::proto {

inline constexpr std::string_view kAlpn = "velmorak/0";
inline constexpr std::uint16_t kProtocolVersion = 14;

enum class Role : std::uint8_t { Host, Client };
enum class Os : std::uint8_t { MacOs, Windows };
enum class VideoCodec : std::uint8_t { H264, Hevc };
enum class AudioCodec : std::uint8_t { Opus, AacEld };
enum class AudioRoute : std::uint8_t { IPad, Mac, Both };
enum class Button : std::uint8_t { Left, Right, Middle };
enum class ScrollPhase : std::uint8_t { None, Began, Changed, Ended, Cancelled };
enum class MomentumPhase : std::uint8_t { None, Began, Changed, Ended };
enum class PenPhase : std::uint8_t { Began, Moved, Ended, Hover };
enum class Action : std::uint8_t {
  MissionControl,
  AppExpose,
  ShowDesktop,
  Launchpad,
  NotificationCenter,
  SpaceLeft,
  SpaceRight,
  AppSwitcher,
  Spotlight,
  PreviousDisplay,
  NextDisplay,
};

// The modifier keys that are held, as a set of bits.
struct Modifiers {
  static constexpr std::uint8_t kShift = 1;
  static constexpr std::uint8_t kControl = 2;
  static constexpr std::uint8_t kOption = 4;
  static constexpr std::uint8_t kCommand = 8;
  static constexpr std::uint8_t kCapsLock = 16;

  std::uint8_t bits = 0;

  [[nodiscard]] constexpr bool has(std::uint8_t bit) const { return (bits & bit) != 0; }
  bool operator==(const Modifiers&) const = default;
};

// The session.

struct Hello {
  DeviceId device_id{};
  std::string name;
  std::uint16_t protocol_version = 0;
  Role role = Role::Host;
  bool operator==(const Hello&) const = default;
};

struct DisplayInfo {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  float scale = 1;
  bool is_main = false;
  bool operator==(const DisplayInfo&) const = default;
};

struct DisplayList {
  std::vector<DisplayInfo> displays;
  bool operator==(const DisplayList&) const = default;
};

struct SelectDisplay {
  std::uint32_t id = 0;
  bool operator==(const SelectDisplay&) const = default;
};

struct Ping {
  std::uint64_t nonce = 0;
  std::uint64_t sent_micros = 0;
  bool operator==(const Ping&) const = default;
};

struct Pong {
  std::uint64_t nonce = 0;
  std::uint64_t sent_micros = 0;
  std::uint64_t reply_micros = 0;
  bool operator==(const Pong&) const = default;
};

struct Notice {
  std::string text;
  bool operator==(const Notice&) const = default;
};

struct HostInfo {
  std::string model_identifier;
  std::string model_name;
  std::uint16_t os_major = 0;
  std::uint16_t os_minor = 0;
  std::uint16_t os_patch = 0;
  bool shares_wallpaper = false;
  std::optional<Os> os;  // Hosts of older protocol versions don't say.
  bool operator==(const HostInfo&) const = default;
};

struct Wallpaper {
  std::uint32_t display_id = 0;
  std::uint32_t revision = 0;
  std::uint8_t format = 0;
  Bytes data;
  bool operator==(const Wallpaper&) const = default;
};

struct ControlTakenOver {
  std::string by;
  bool operator==(const ControlTakenOver&) const = default;
};

// Pairing.

using Nonce = std::array<std::uint8_t, 32>;
using Commitment = std::array<std::uint8_t, 32>;

struct Pair {
  std::string secret;
  std::string node_id;
  bool operator==(const Pair&) const = default;
};

struct Paired {
  std::string ticket;
  bool operator==(const Paired&) const = default;
};

struct PairRequest {
  Commitment commitment{};
  bool operator==(const PairRequest&) const = default;
};

struct PairNonce {
  Nonce nonce{};
  bool operator==(const PairNonce&) const = default;
};

// Video and audio.

struct VideoFrameHeader {
  std::uint32_t display_id = 0;
  std::uint32_t sequence = 0;
  std::uint64_t pts_micros = 0;
  bool is_keyframe = false;
  VideoCodec codec = VideoCodec::H264;
  bool operator==(const VideoFrameHeader&) const = default;
};

struct VideoFrame {
  VideoFrameHeader header;
  Bytes data;
  bool operator==(const VideoFrame&) const = default;
};

struct RequestKeyframe {
  bool operator==(const RequestKeyframe&) const = default;
};

struct Pause {
  bool operator==(const Pause&) const = default;
};

struct Resume {
  bool operator==(const Resume&) const = default;
};

struct AudioFrameHeader {
  std::uint32_t sequence = 0;
  std::uint64_t pts_micros = 0;
  AudioCodec codec = AudioCodec::Opus;
  bool operator==(const AudioFrameHeader&) const = default;
};

// A second copy of the packet before, in case that one was lost.
struct RedundantAudio {
  std::uint64_t pts_micros = 0;
  Bytes data;
  bool operator==(const RedundantAudio&) const = default;
};

struct AudioFrame {
  AudioFrameHeader header;
  Bytes data;
  std::optional<RedundantAudio> previous;
  bool operator==(const AudioFrame&) const = default;
};

// Input.

struct PointerMove {
  float x = 0;
  float y = 0;
  bool operator==(const PointerMove&) const = default;
};

struct PointerButton {
  Button button = Button::Left;
  bool is_down = false;
  bool operator==(const PointerButton&) const = default;
};

struct ScrollEvent {
  float dx = 0;
  float dy = 0;
  ScrollPhase phase = ScrollPhase::None;
  MomentumPhase momentum_phase = MomentumPhase::None;
  bool operator==(const ScrollEvent&) const = default;
};

struct Scroll {
  ScrollEvent event;
  bool operator==(const Scroll&) const = default;
};

struct Key {
  std::uint16_t code = 0;  // A USB HID usage of the keyboard page.
  bool is_down = false;
  Modifiers modifiers;
  bool operator==(const Key&) const = default;
};

struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

struct PenSample {
  float x = 0;
  float y = 0;
  float pressure = 0;
  float altitude = 0;
  float azimuth = 0;
  PenPhase phase = PenPhase::Began;
  bool operator==(const PenSample&) const = default;
};

struct Pen {
  PenSample sample;
  bool operator==(const Pen&) const = default;
};

struct KeyboardLayout {
  std::string id;
  bool operator==(const KeyboardLayout&) const = default;
};

// In the order of their type bytes. `HostInfo`, `AudioRoute` and `Action` are messages as they are.
using Message =
    std::variant<Hello, DisplayList, SelectDisplay, Ping, Pong, Notice, Pair, Paired, HostInfo,
                 Wallpaper, ControlTakenOver, PairRequest, PairNonce, VideoFrame, RequestKeyframe,
                 Pause, Resume, AudioFrame, AudioRoute, PointerMove, PointerButton, Scroll, Key,
                 Text, Pen, Action, KeyboardLayout>;

// "Hello", "DisplayList" and so on.
[[nodiscard]] std::string_view type_name(const Message& message);

// Texts for the log, such as `Key { code: 4, is_down: true, modifiers: 1 }`. They give the size of
// a payload in place of its bytes, and never the pairing token.
[[nodiscard]] std::string describe(const Message& message);
[[nodiscard]] std::string describe_displays(std::span<const DisplayInfo> displays);
[[nodiscard]] std::string_view describe(Os os);
[[nodiscard]] std::string_view describe(Role role);

}  // namespace velmorak::proto
