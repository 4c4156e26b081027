/*
 * Turns the command line into Options, or into an error that names the option at fault. parse
 * walks the arguments and handles the flags without a value itself; the others it passes with the
 * argument that follows to read_value, which picks a reader by name. The readers say only what is
 * wrong, and parse puts the option's name in front.
 */
#include "relay/options.h"

#include <charconv>
#include <set>

namespace velmorak::relay {
namespace {

// Also bounds the shift from MiB to bytes: a million is less than 2^20, so the result stays below
// 2^40 and fits a 64-bit size_t.
constexpr std::size_t kLargestCount = 1'000'000;

Result<> read_count(std::string_view text, std::size_t& count) {
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, count);
  // The whole text must be digits: "12a" stops before the end, and "-5" does not parse as an
  // unsigned number. from_chars has stored the number by the time 0 or a count above the limit is
  // refused, so after a failure `count` is not to be used.
  if (error == std::errc() && stop == end && count > 0 && count <= kLargestCount) return {};
  return fail("needs a number from 1 to {}", kLargestCount);
}

Result<> read_address(std::string_view text, SocketAddress& address) {
  const auto parsed = SocketAddress::parse(text);
  if (!parsed) return fail("needs an IP address and a port, such as 0.0.0.0:443 or [::]:443");
  address = *parsed;
  return {};
}

Result<> read_path(std::string_view text, std::filesystem::path& path) {
  // Whether the file exists or can be read is not checked here.
  if (text.empty()) return fail("needs a file");
  path = text;
  return {};
}

Result<> read_value(std::string_view name, std::string_view value, Options& options) {
  if (name == "--listen") return read_address(value, options.listen);
  if (name == "--cert") return read_path(value, options.certificate);
  if (name == "--key") return read_path(value, options.key);
  if (name == "--max-clients") return read_count(value, options.limits.clients);
  if (name == "--max-per-address") return read_count(value, options.limits.clients_per_address);
  if (name == "--arrival-burst") return read_count(value, options.limits.arrivals_burst);
  if (name == "--arrivals-per-second") {
    // Read as a count, so the rate is a whole number of at least 1; "0.5" is refused. ArrivalGate
    // divides by it and relies on its being positive.
    std::size_t rate = 0;
    RETURN_IF_ERROR(read_count(value, rate));
    options.limits.arrivals_per_second = static_cast<double>(rate);
    return {};
  }
  if (name == "--max-queued-mib") {
    std::size_t mebibytes = 0;
    RETURN_IF_ERROR(read_count(value, mebibytes));
    options.limits.queued_bytes = mebibytes << 20;
    return {};
  }
  return fail("is not an option");
}

}  // namespace

Result<Options> Options::parse(std::span<const std::string_view> arguments) {
  Options options;
  std::set<std::string_view> missing = {"--listen", "--cert", "--key"};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view name = arguments[i];
    // Help and version win over whatever was read before them and need none of the required
    // options, but a bad option earlier in the list has already failed.
    if (name == "--help" || name == "-h") return Options{.action = Action::PrintHelp};
    if (name == "--version" || name == "-V") return Options{.action = Action::PrintVersion};
    if (name == "--verbose") {
      options.verbose = true;
      continue;
    }
    // Moves `i` on to the value, so the loop's own step then reaches the next name. The comparison
    // keeps a name at the very end from reading past the arguments.
    const std::string_view value = ++i < arguments.size() ? arguments[i] : "";
    if (const Result<> read = read_value(name, value, options); !read) {
      return fail("{} {}", name, read.error());
    }
    // An option given twice is no error: the later value replaces the earlier one, and erasing the
    // name again does nothing.
    missing.erase(name);
  }
  // Reports one name at a time, in the set's order: with no arguments at all, that is --cert.
  if (!missing.empty()) return fail("{} is missing", *missing.begin());
  return options;
}

std::string usage() {
  // The defaults come from Limits itself, so the text follows a change there. The arguments fill
  // the braces by position and must keep the order of the lines; 32 << 20 bytes shows as 32.
  const Limits defaults;
  return fmt::format(
      R"(usage: velmorak-relay --listen ADDRESS:PORT --cert FILE --key FILE [OPTION...]

Forwards encrypted packets between computers that cannot reach each other directly, and tells
them on UDP port 7842 of the same address how they look from outside.

  --listen ADDRESS:PORT    where to accept connections; [::]:443 takes IPv6 and IPv4
  --cert FILE              the certificate chain in PEM, the relay's own certificate first
  --key FILE               its private key in PEM
  --max-clients N          connections in all (default {})
  --max-per-address N      connections from one IPv4 address or IPv6 /64 (default {})
  --arrival-burst N        new connections that one such address may open at once (default {})
  --arrivals-per-second N  and then a second (default {})
  --max-queued-mib N       memory for the packets that wait, for all clients together, in MiB
                           (default {})
  --verbose                log why each connection ended, with the client's address
  --version, --help
)",
      defaults.clients, defaults.clients_per_address, defaults.arrivals_burst,
      defaults.arrivals_per_second, defaults.queued_bytes >> 20);
}

}  // namespace velmorak::relay
