/*
 * Reads a link and then the ticket inside it, and gives nothing if either fails, so each invite's
 * key comes from its own ticket.
 */
#include "app/page/invite.h"

#include "base/text.h"
#include "proto/ticket.h"

namespace velmorak::app {

std::optional<PendingInvite> read_pairing_link(std::string_view text) {
  auto link = proto::parse_pairing_link(trim(text));
  if (!link) return std::nullopt;
  const auto host = proto::parse_ticket(link->ticket);
  if (!host) return std::nullopt;
  return PendingInvite{describe(host->id), *std::move(link)};
}

}  // namespace velmorak::app
