#include "base/ip_address.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>

#include "base/asio_address.h"

namespace velmorak {

std::optional<IpAddress> IpAddress::from_bytes(ByteView bytes) {
  if (bytes.size() != V4{}.size() && bytes.size() != V6{}.size()) return std::nullopt;
  V6 padded{};
  std::ranges::copy(bytes, padded.begin());
  return IpAddress(bytes.size() == padded.size(), padded);
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(std::string(text), error);
  if (error) return std::nullopt;
  return from_asio(address);
}

bool IpAddress::is_loopback() const {
  constexpr V6 kLoopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return is_v6_ ? bytes_ == kLoopback : bytes_[0] == 127;
}

bool IpAddress::is_link_local() const {
  return is_in(v4({169, 254}), 16) || is_in(v6({0xFE, 0x80}), 10);
}

IpAddress IpAddress::unmapped() const {
  if (!is_in(v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}), 96)) return *this;
  return v4({bytes_[12], bytes_[13], bytes_[14], bytes_[15]});
}

IpAddress IpAddress::prefix(unsigned bits) const {
  IpAddress network = *this;
  for (std::uint8_t& byte : network.bytes_) {
    const unsigned kept = std::min(bits, 8U);
    byte &= static_cast<std::uint8_t>(0xFF00 >> kept);
    bits -= kept;
  }
  return network;
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const bool bracketed = host.starts_with('[') && host.ends_with(']');
  if (bracketed) host = host.substr(1, host.size() - 2);
  const auto ip = IpAddress::parse(host);
  if (!ip || ip->is_v6() != bracketed) return std::nullopt;

  std::uint16_t port = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + colon + 1, end, port);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return SocketAddress{*ip, port};
}

std::string describe(const IpAddress& address) { return to_asio(address).to_string(); }

std::string describe(const SocketAddress& address) {
  const std::string ip = describe(address.ip);
  return address.ip.is_v6() ? fmt::format("[{}]:{}", ip, address.port)
                            : fmt::format("{}:{}", ip, address.port);
}

}  // namespace velmorak
