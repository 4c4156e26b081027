#include "base/url.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/ip_address.h"
#include "base/text.h"

// Boost.URL 1.81 cannot be given text from outside: it reads "https://a.example:.b.example" as a
// host with a path, and fails an assertion of its own on "a:" followed by a zero byte.

namespace velmorak {
namespace {

constexpr auto kEnd = std::string_view::npos;

// The five parts of RFC 3986, section 3. The query and the fragment keep their "?" and "#".
struct Reference {
  std::string_view scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::string_view query;
  std::string_view fragment;
};

// Removes and returns what stands from `position` on.
std::string_view cut_at(std::string_view& text, std::size_t position) {
  const std::string_view tail = text.substr(std::min(position, text.size()));
  text.remove_suffix(tail.size());
  return tail;
}

Reference split(std::string_view text) {
  Reference parts;
  parts.fragment = cut_at(text, text.find('#'));
  parts.query = cut_at(text, text.find('?'));
  if (const std::size_t colon = text.find(':'); colon < text.find('/')) {
    parts.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    parts.path = cut_at(text, text.find('/', 2));
    parts.authority = text.substr(2);
  } else {
    parts.path = text;
  }
  return parts;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_alphanumeric_or(std::string_view marks, std::string_view text) {
  return std::ranges::all_of(
      text, [&](char c) { return is_letter(c) || (c >= '0' && c <= '9') || marks.contains(c); });
}

bool is_scheme(std::string_view text) {
  return !text.empty() && is_letter(text.front()) && is_alphanumeric_or("+-.", text);
}

bool is_host(std::string_view text) {
  if (!text.starts_with('[') || !text.ends_with(']')) return is_alphanumeric_or("-._", text);
  const auto address = IpAddress::parse(text.substr(1, text.size() - 2));
  return address && address->is_v6() && !text.contains('%');
}

// Only the web's schemes have one.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

Result<> read_host_and_port(std::string_view text, Url& url) {
  const std::size_t after_address = text.starts_with('[') ? text.find(']') : 0;
  const std::string_view port = cut_at(text, text.find(':', after_address));
  if (!is_host(text)) return fail("invalid host");
  url.host = ascii_lower(text);
  if (port.size() <= 1) return {};

  const char* end = port.data() + port.size();
  const auto read = std::from_chars(port.data() + 1, end, url.port.emplace());
  if (read.ec != std::errc{} || read.ptr != end) return fail("invalid port number");
  return {};
}

// Of a path that is empty or starts with a slash.
std::string without_dot_segments(std::string_view path) {
  std::vector<std::string_view> kept;
  while (!path.empty()) {
    const std::string_view segment = path.substr(1, path.find('/', 1) - 1);
    path.remove_prefix(1 + segment.size());
    if (segment == ".." && !kept.empty()) kept.pop_back();
    if (segment != "." && segment != "..") {
      kept.push_back(segment);
    } else if (path.empty()) {
      kept.emplace_back();
    }
  }
  return fmt::format("/{}", fmt::join(kept, "/"));
}

}  // namespace

Result<Url> Url::parse(std::string_view text) {
  const Reference parts = split(text);
  if (!is_scheme(parts.scheme) || !is_alphanumeric_or("-._~:/?#[]@!$&'()*+,;=%", text)) {
    return fail("not an absolute URL");
  }

  Url url{.scheme = ascii_lower(parts.scheme), .target = std::string(parts.path)};
  const std::string_view authority = parts.authority.value_or("");
  const std::size_t at = authority.rfind('@');
  const std::string_view credentials = authority.substr(0, at == kEnd ? 0 : at + 1);
  url.has_credentials = !credentials.empty() && credentials != "@" && credentials != ":@";
  RETURN_IF_ERROR(read_host_and_port(authority.substr(credentials.size()), url));

  if (const auto usual_port = default_port(url.scheme)) {
    if (url.host.empty()) return fail("empty host");
    if (url.port == usual_port) url.port.reset();
    url.target = without_dot_segments(parts.path);
  }
  url.target += parts.query;
  url.text = fmt::format("{}:{}{}{}{}{}", url.scheme, parts.authority ? "//" : "",
                         url.has_credentials ? credentials : "", url.authority(), url.target,
                         parts.fragment);
  return url;
}

Result<Url> Url::resolve(std::string_view reference) const {
  const Reference parts = split(reference);
  if (!parts.scheme.empty()) return parse(reference);
  if (parts.authority) return parse(fmt::format("{}:{}", scheme, reference));

  // The reference replaces the target from its own first part on.
  std::string_view kept = target;
  if (!parts.path.empty() || !parts.query.empty()) cut_at(kept, kept.find('?'));
  if (!parts.path.empty()) cut_at(kept, parts.path.starts_with('/') ? 0 : kept.rfind('/') + 1);
  return parse(fmt::format("{}{}{}", origin(), kept, reference));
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
