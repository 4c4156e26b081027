#pragma once

#include <memory>

#include "base/url.h"
#include "p2p/relay/frame.h"
#include "p2p/relay/tcp.h"
#include "p2p/relay/tls_stream.h"

namespace velmorak::p2p::relay {

// Binary messages of at most kLargestMessage bytes over WebSocket over TLS. One task may read while
// another writes. After a failure or a cancelled call it is only good for destroying, which closes
// it. It sets no time limits, and belongs to its runtime's thread.
class WebSocket {
 public:
  // Sends nothing beyond the TLS handshake to a server whose certificate it has not verified.
  static Task<Result<WebSocket>> connect(TcpSocket socket, Url url, std::string authority_pem);
  // Over a server's TLS session, on the runtime that its socket belongs to.
  static Task<Result<WebSocket>> accept(TlsStream secured);

  WebSocket(WebSocket&&) = default;
  ~WebSocket();

  // The frames of the next message. Their packets last until the next call.
  Task<Result<std::vector<Frame>>> read();
  // The next message itself, which lasts until the next call.
  Task<Result<ByteView>> read_message();
  Task<Result<>> write(Bytes message);

  // The next message, which must be one frame of this type.
  template <class T>
  Task<Result<T>> expect() {
    const auto frames = co_await read();
    if (!frames) co_return std::unexpected(frames.error());
    const T* frame = std::get_if<T>(&frames->front());
    if (!frame || frames->size() > 1) co_return fail("unexpected frame");
    co_return *frame;
  }

  // For a server whose TLS reads take turns: see TlsStream::charge_reads.
  void charge_reads(std::size_t bytes);

  [[nodiscard]] const SessionBinding& binding() const;

 private:
  struct State;

  WebSocket(TlsStream secured, SessionBinding binding);

  // Shared with the operations that are under way.
  std::shared_ptr<State> state_;
};

}  // namespace velmorak::p2p::relay
