#include "os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <thread>

#include "base/text.h"
#include "base/thread.h"
#include "os/environment.h"
#include "os/file.h"
#include "os/folders.h"
#include "os/linux/file_descriptor.h"
#include "os/linux/system_error.h"

// A hand-over is one packet each way on a connection of its own: the tag and the text, answered
// with the tag.

namespace velmorak::os {
namespace {

constexpr std::string_view kTag = "VLKR";
constexpr std::size_t kLargestPacket = 256 * 1024;

Result<FileDescriptor> open_runtime_folder() {
  auto parent = environment_path("XDG_RUNTIME_DIR");
  if (!parent || !parent->is_absolute()) {
    ASSIGN_OR_RETURN(parent, local_app_data_folder());
  }
  const auto path = *parent / "Velmorak" / "instances";
  RETURN_IF_ERROR(create_folders(path));
  FileDescriptor folder(open(path.c_str(), O_DIRECTORY | O_CLOEXEC));
  if (!folder) return last_failure();
  return folder;
}

// An address has room for about 100 bytes, so it leads through the open folder, not along its path.
struct SocketFile {
  SocketFile(const FileDescriptor& folder, std::string_view program) {
    fmt::format_to_n(address.sun_path, sizeof address.sun_path - 1, "/proc/self/fd/{}/{}.socket",
                     folder.get(), program);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }

  sockaddr_un address{.sun_family = AF_UNIX};
};

FileDescriptor new_socket() {
  return FileDescriptor(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
}

void limit_waiting(const FileDescriptor& connection) {
  const timeval limit{.tv_sec = kHandOverAnswerLimit / 1s};
  setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

Result<> send_packet(const FileDescriptor& connection, std::string_view text) {
  const std::string packet = fmt::format("{}{}", kTag, text);
  if (TEMP_FAILURE_RETRY(send(connection.get(), packet.data(), packet.size(), MSG_NOSIGNAL)) < 0) {
    return last_failure();
  }
  return {};
}

Result<std::string> receive_packet(const FileDescriptor& connection) {
  std::string packet(kLargestPacket, '\0');
  const ssize_t size = TEMP_FAILURE_RETRY(recv(connection.get(), packet.data(), packet.size(), 0));
  if (size < 0) return last_failure();
  packet.resize(static_cast<std::size_t>(size));
  if (!packet.starts_with(kTag)) return fail("the running app did not take it");
  return packet.substr(kTag.size());
}

Result<FileDescriptor> connect_to_running_instance(std::string_view program) {
  ASSIGN_OR_RETURN(const auto folder, open_runtime_folder());
  const SocketFile file(folder, program);
  for (int retries = 0;; ++retries) {
    FileDescriptor connection = new_socket();
    limit_waiting(connection);
    if (connect(connection.get(), file.get(), sizeof file.address) == 0) return connection;
    if (retries == kHandOverRetries) return last_failure();
    std::this_thread::sleep_for(kHandOverRetryInterval);
  }
}

// Ends when the listening socket is shut down.
void serve(const FileDescriptor& listener, const HandOverListener::Callback& callback) {
  set_thread_name("hand-over");
  while (true) {
    const FileDescriptor connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection && (errno == EINTR || errno == ECONNABORTED)) continue;
    if (!connection) return;
    limit_waiting(connection);
    if (const auto text = receive_packet(connection)) {
      callback(to_utf8(to_utf32(*text)));
      std::ignore = send_packet(connection, "");
    }
  }
}

}  // namespace

Result<InstanceLock> InstanceLock::acquire(std::string_view program) {
  ASSIGN_OR_RETURN(const auto folder, open_runtime_folder());
  const std::string name = fmt::format("{}.lock", program);
  FileDescriptor file(openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!file) return last_failure();
  if (flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
    return InstanceLock(std::make_shared<FileDescriptor>(std::move(file)));
  }
  if (errno != EWOULDBLOCK) return last_failure();
  return InstanceLock(nullptr);
}

Result<> hand_over(std::string_view program, std::string_view text) {
  ASSIGN_OR_RETURN(const auto connection, connect_to_running_instance(program));
  RETURN_IF_ERROR(send_packet(connection, text));
  RETURN_IF_ERROR(receive_packet(connection));
  return {};
}

struct HandOverListener::State {
  State(FileDescriptor listening, Callback callback)
      : listener(std::move(listening)), thread(serve, std::cref(listener), std::move(callback)) {}
  ~State() { shutdown(listener.get(), SHUT_RDWR); }

  FileDescriptor listener;
  std::jthread thread;
};

Result<HandOverListener> HandOverListener::start(std::string_view program, Callback callback) {
  ASSIGN_OR_RETURN(const auto folder, open_runtime_folder());
  const SocketFile file(folder, program);
  // The caller is the first instance, so a socket that exists was left by one that has ended.
  RETURN_IF_ERROR(remove_file_if_exists(file.address.sun_path));

  FileDescriptor listener = new_socket();
  if (!listener || bind(listener.get(), file.get(), sizeof file.address) != 0 ||
      listen(listener.get(), SOMAXCONN) != 0) {
    return last_failure();
  }
  return HandOverListener(std::make_shared<State>(std::move(listener), std::move(callback)));
}

}  // namespace velmorak::os
