#pragma once

#include <deque>
#include <optional>

#include "base/runtime.h"
#include "p2p/endpoint.h"
#include "proto/parser.h"

namespace velmorak::viewer {

// A real endpoint on loopback that says and reads only what the test tells it to, so it can also
// be a host that breaks the rules. The test's thread drives it.
class ScriptedHost {
 public:
  explicit ScriptedHost(p2p::TransportConfig transport = {});
  ~ScriptedHost();

  [[nodiscard]] const proto::EndpointAddr& addr() const { return addr_; }

  bool accept_connection();
  // The connection and its control stream.
  [[nodiscard]] bool accept();

  // The viewer's next message of this type, passing over others. Nothing when it has left.
  template <class T>
  std::optional<T> expect() {
    while (const auto message = read()) {
      if (const T* wanted = std::get_if<T>(&*message)) return *wanted;
    }
    return std::nullopt;
  }

  // What happens right after the bytes, before the host's runtime has another turn.
  enum class Then { Nothing, FinishStream, Close };
  void say(const std::vector<proto::Message>& messages, Then then = Then::Nothing);
  void write(const Bytes& bytes, Then then = Then::Nothing);
  void send_datagrams(const proto::Message& message, std::uint32_t id);

  // Waits for the viewer to close the connection, and gives its code.
  std::optional<std::uint64_t> close_code();

 private:
  std::optional<proto::Message> read();
  Task<> write_then(ByteView bytes, Then then);

  Runtime runtime_{"scripted host"};
  proto::EndpointAddr addr_;
  std::optional<p2p::Endpoint> endpoint_;
  std::optional<p2p::Connection> connection_;
  std::optional<p2p::BiStream> control_;
  proto::FrameParser parser_;
  std::deque<proto::Message> unread_;
};

}  // namespace velmorak::viewer
