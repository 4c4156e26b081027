#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "proto/message.h"

namespace velmorak::viewer {

namespace output {

// At most once in a session.
struct HostName {
  std::string name;
  bool operator==(const HostName&) const = default;
};

// The six digits for the user to compare and confirm.
struct PairCode {
  std::string code;
  bool operator==(const PairCode&) const = default;
};

// The host is to be saved. The ticket is known to name the host that this session is for.
struct Paired {
  std::string name;
  std::string ticket;
  bool operator==(const Paired&) const = default;
};

struct Displays {
  std::vector<proto::DisplayInfo> list;
  std::uint32_t selected = 0;
  bool operator==(const Displays&) const = default;
};

struct HostOs {
  proto::Os os;
  bool operator==(const HostOs&) const = default;
};

// A message that the page reads for itself.
struct Page {
  proto::Message message;
  bool operator==(const Page&) const = default;
};

// An access unit that a decoder can use, having been given those before it.
struct VideoFrame {
  // On this PC's wall clock; absent until the first ping has been answered.
  std::optional<std::uint64_t> capture_micros;
  Bytes data;
  bool operator==(const VideoFrame&) const = default;
};

struct FramesLost {
  std::uint64_t count = 0;
  bool operator==(const FramesLost&) const = default;
};

struct Rtt {
  std::uint64_t micros = 0;
  bool operator==(const Rtt&) const = default;
};

struct Notice {
  std::string text;
  bool operator==(const Notice&) const = default;
};

}  // namespace output

// What a running session hands back to the program.
using SessionOutput =
    std::variant<output::HostName, output::PairCode, output::Paired, output::Displays,
                 output::HostOs, output::Page, output::VideoFrame, output::FramesLost, output::Rtt,
                 output::Notice>;

}  // namespace velmorak::viewer
