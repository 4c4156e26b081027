/*
 * Carries zero-terminated texts to and from the browser over one socket. Senders put messages into
 * a channel that the writer thread empties, while `receive` reads on its caller's thread and keeps
 * surplus bytes for the next call.
 */
#include "app/web_view/linux/devtools_pipe.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/thread.h"

namespace velmorak::app {
namespace {

using namespace std::string_view_literals;

bool write_message(int socket, const DevToolsPipe::Message& message) {
  std::array<std::string_view, 4> parts{message.head, message.body, message.constant_tail, "\0"sv};
  // Bytes leave in order, so once the terminator is gone everything is. With parts of 10, 100, 5
  // and 1 bytes, a send of 30 removes the head and 20 bytes of the body, and the next round sends
  // the other 86.
  while (!parts.back().empty()) {
    std::array<iovec, parts.size()> vectors;
    std::ranges::transform(parts, vectors.begin(), [](std::string_view part) {
      return iovec{const_cast<char*>(part.data()), part.size()};
    });
    const msghdr header{.msg_iov = vectors.data(), .msg_iovlen = vectors.size()};
    const ssize_t sent = TEMP_FAILURE_RETRY(sendmsg(socket, &header, MSG_NOSIGNAL));
    if (sent < 0) return false;
    for (auto left = static_cast<std::size_t>(sent); std::string_view & part : parts) {
      const std::size_t taken = std::min(left, part.size());
      part.remove_prefix(taken);
      left -= taken;
    }
  }
  return true;
}

void write_messages(int socket, Receiver<DevToolsPipe::Message> messages) {
  set_thread_name("devtools-write");
  while (const auto message = messages.receive_blocking()) {
    // Returning destroys the receiver, by which later senders learn that the browser is gone.
    if (!write_message(socket, *message)) return;
  }
}

}  // namespace

DevToolsPipe::DevToolsPipe(os::FileDescriptor socket) : socket_(std::move(socket)) {
  auto [sender, receiver] = channel<Message>();
  outgoing_ = std::move(sender);
  writer_ = std::jthread(write_messages, socket_.get(), std::move(receiver));
}

DevToolsPipe::~DevToolsPipe() {
  // Both steps must precede the join in `writer_`'s destructor: the shutdown frees a writer stuck
  // in `sendmsg`, and dropping the sender ends one that waits for messages.
  close();
  outgoing_ = {};
}

std::optional<std::string> DevToolsPipe::receive() {
  std::size_t end = received_.find('\0');
  while (end == received_.npos) {
    std::array<char, 16384> chunk;
    const ssize_t size = TEMP_FAILURE_RETRY(read(socket_.get(), chunk.data(), chunk.size()));
    if (size <= 0) return std::nullopt;
    // The earlier bytes hold no zero, so the search resumes at the new ones.
    const std::size_t searched = received_.size();
    received_.append(chunk.data(), static_cast<std::size_t>(size));
    end = received_.find('\0', searched);
  }
  std::string text = received_.substr(0, end);
  received_.erase(0, end + 1);
  return text;
}

// The descriptor stays open, so its number cannot be reused while another thread is still using
// it.
void DevToolsPipe::close() { shutdown(socket_.get(), SHUT_RDWR); }

}  // namespace velmorak::app
