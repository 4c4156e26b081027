#include "viewer/scripted_host.h"

#include "base/race.h"
#include "proto/fragment.h"
#include "support/endpoints.h"
#include "support/wait.h"

namespace velmorak::viewer {
namespace {

// Makes the task on the runtime's thread, as everything of an endpoint must be.
template <class Make>
auto await(Runtime& runtime, Make make) {
  return runtime.block_on(timeout(test::kPatience, runtime.call(make)));
}

}  // namespace

ScriptedHost::ScriptedHost(p2p::TransportConfig transport) {
  runtime_.call([&] {
    endpoint_ = test::bind_endpoint(test::loopback_options(1, transport));
    addr_ = {.id = endpoint_->id(), .direct = {endpoint_->bound_sockets().front()}};
  });
}

ScriptedHost::~ScriptedHost() {
  runtime_.call([this] {
    control_.reset();
    connection_.reset();
    endpoint_.reset();
  });
}

bool ScriptedHost::accept_connection() {
  auto connection = await(runtime_, [this] { return test::accept_next(*endpoint_); });
  if (connection && *connection) connection_ = **std::move(connection);
  return connection_.has_value();
}

bool ScriptedHost::accept() {
  if (!accept_connection()) return false;
  auto control = await(runtime_, [this] { return connection_->accept_bi(); });
  if (control && *control) control_ = **std::move(control);
  return control_.has_value();
}

std::optional<proto::Message> ScriptedHost::read() {
  while (unread_.empty()) {
    const auto chunk = await(runtime_, [this] { return control_->recv.read_chunk(4096); });
    if (!chunk || !*chunk || (*chunk)->empty()) return std::nullopt;
    const auto messages = parser_.push(**chunk).value();
    unread_.assign(messages.begin(), messages.end());
  }
  proto::Message message = std::move(unread_.front());
  unread_.pop_front();
  return message;
}

void ScriptedHost::say(const std::vector<proto::Message>& messages, Then then) {
  Bytes bytes;
  for (const proto::Message& message : messages) append(bytes, *proto::encode_message(message));
  write(bytes, then);
}

void ScriptedHost::write(const Bytes& bytes, Then then) {
  await(runtime_, [&] { return write_then(bytes, then); });
}

Task<> ScriptedHost::write_then(ByteView bytes, Then then) {
  co_await control_->send.write_all(bytes);
  if (then == Then::FinishStream) control_->send.finish();
  if (then == Then::Close) connection_->close(0);
}

void ScriptedHost::send_datagrams(const proto::Message& message, std::uint32_t id) {
  const auto datagrams = proto::fragment_message(*proto::encode_message(message), id, 1100);
  for (const Bytes& datagram : *datagrams) {
    await(runtime_, [&] { return connection_->send_datagram(datagram); });
  }
}

std::optional<std::uint64_t> ScriptedHost::close_code() {
  const auto end = await(runtime_, [this] { return connection_->closed(); });
  if (!end || end->kind != p2p::ConnectionError::Kind::ClosedByPeer) return std::nullopt;
  return end->code;
}

}  // namespace velmorak::viewer
