#include "base/url.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <charconv>

#include "base/text.h"

namespace velmorak {
namespace {

// Only the web's schemes have one.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

Result<std::optional<std::uint16_t>> parse_port(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint16_t port = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), port).ec != std::errc{}) {
    return fail("invalid port number");
  }
  return port;
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  const auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return fail("not an absolute URL");

  Url url;
  url.scheme = ascii_lower(parsed->scheme());
  url.has_credentials = !parsed->encoded_user().empty() || !parsed->encoded_password().empty();
  url.host = ascii_lower(parsed->encoded_host());
  url.target = parsed->encoded_path();
  ASSIGN_OR_RETURN(url.port, parse_port(parsed->port()));

  if (const auto usual_port = default_port(url.scheme)) {
    if (url.host.empty()) return fail("empty host");
    if (url.host.contains('%')) return fail("invalid domain character");
    if (url.port == usual_port) url.port.reset();
    if (url.target.empty()) url.target = "/";
  }
  if (parsed->has_query()) url.target += "?" + std::string(parsed->encoded_query());

  url.text = url.scheme + ":";
  if (parsed->has_authority()) url.text += "//";
  if (url.has_credentials) url.text += std::string(parsed->encoded_userinfo()) + "@";
  url.text += url.authority() + url.target;
  if (parsed->has_fragment()) url.text += "#" + std::string(parsed->encoded_fragment());
  return url;
}

Result<Url> Url::resolve(std::string_view reference) const {
  const auto base = boost::urls::parse_uri(text);
  const auto relative = boost::urls::parse_uri_reference(reference);
  boost::urls::url resolved;
  if (!base || !relative || !boost::urls::resolve(*base, *relative, resolved)) {
    return fail("not a URL");
  }
  return parse(resolved.buffer());
}

std::uint16_t Url::port_or_default() const {
  return port.value_or(default_port(scheme).value_or(0));
}

std::string_view Url::bare_host() const {
  const std::string_view name = host;
  return name.starts_with('[') ? name.substr(1, name.size() - 2) : name;
}

std::string Url::authority() const { return port ? fmt::format("{}:{}", host, *port) : host; }

std::string Url::origin() const { return fmt::format("{}://{}", scheme, authority()); }

}  // namespace velmorak
