#include "base/race.h"
#include "host/net/endpoint.h"
#include "host/session/host_session.h"
#include "host/session/session_log.h"

namespace velmorak::host {

Task<HostSession::Next> HostSession::pair_by_link(const proto::Pair& pair) {
  if (!accept_token(pair)) co_return Next::End;
  const Next confirmed = co_await confirm_link();
  if (confirmed == Next::End || !approve_device()) co_return Next::End;

  kSessionLog.info("paired", field("name", name_));
  const Next sent = co_await send_paired();
  if (sent == Next::End) co_return sent;
  co_return co_await admit_session();
}

// The link may have been seen by someone it was not meant for, so the user has the last word.
Task<HostSession::Next> HostSession::confirm_link() {
  const HostShared::LinkConfirmation open(shared_);
  peer_.release_guard();
  const Next sent = co_await send_hello_reply();
  if (sent == Next::End) co_return sent;

  const auto answer = co_await ask_user(std::nullopt);
  if (answer == PairingAnswer::Allow) co_return Next::Continue;
  kSessionLog.info("pairing not confirmed on the PC, closing", field("name", name_));
  co_return Next::End;
}

// A viewer that has lost its record of the host opens a link again, though it is still approved.
Task<HostSession::Next> HostSession::pair_again(const proto::Pair& pair) {
  if (!accept_token(pair)) co_return Next::End;
  co_return co_await send_paired();
}

Task<HostSession::Next> HostSession::start_pair_request(const proto::PairRequest& request) {
  if (const auto refusal = shared_.admit_pair_request(node_, peer_.path_info())) {
    kSessionLog.info("pairing request refused, closing", field("refusal", *refusal));
    co_return Next::End;
  }
  const PairRequest& pending =
      admission_.emplace<PairRequestPending>(shared_, peer_.remote_id(), request.commitment);
  kSessionLog.info("pairing request");
  const proto::Message nonce = proto::PairNonce{pending.host_nonce()};
  co_return co_await send_to_peer(nonce);
}

Task<HostSession::Next> HostSession::complete_pair_request(PairRequest& request,
                                                           const proto::PairNonce& reveal) {
  auto code = request.open_commitment(reveal.nonce);
  if (!code) {
    kSessionLog.info("pairing request nonce doesn't open the commitment, closing");
    co_return Next::End;
  }
  if (shared_.pairing_busy()) {
    kSessionLog.info("a QR is pairing, closing the pairing request");
    co_return Next::End;
  }

  peer_.release_guard();
  const PairOutcome outcome = co_await ask_pairing_prompt(*std::move(code));
  request.finish(outcome);
  if (outcome != PairOutcome::Paired || !approve_device()) co_return Next::End;

  kSessionLog.info("paired on request", field("name", name_));
  Next sent = co_await send_hello_reply();
  if (sent == Next::Continue) sent = co_await send_paired();
  if (sent == Next::End) co_return sent;
  co_return co_await admit_session();
}

// The viewer has to wait in silence, and its prompt goes when it does.
Task<PairOutcome> HostSession::ask_pairing_prompt(std::string code) {
  const auto first = co_await race(peer_.receive(), ask_user(std::move(code)));
  if (const auto* received = std::get_if<0>(&first)) {
    if (received->has_value() && (*received)->has_value()) {
      kSessionLog.info("sent during the pairing prompt, closing",
                       field("kind", proto::type_name((*received)->value())));
    } else {
      kSessionLog.info("left during the pairing prompt");
    }
    co_return PairOutcome::Interrupted;
  }

  const std::optional<PairingAnswer>& answer = std::get<1>(first);
  if (!answer) {
    kSessionLog.info("pairing request unanswered, closing", field("name", name_));
    co_return PairOutcome::Unanswered;
  }
  if (answer == PairingAnswer::Allow) co_return PairOutcome::Paired;
  kSessionLog.info("pairing request denied on the PC, closing", field("name", name_));
  co_return PairOutcome::Denied;
}

// Nothing when the time ran out or the prompt went away unanswered.
Task<std::optional<PairingAnswer>> HostSession::ask_user(std::optional<std::string> code) {
  const Duration time_to_answer = code ? limits().request_prompt : limits().link_confirmation;
  auto answers = oneshot<PairingAnswer>();
  const bool shown = shared_.show_prompt({.name = name_,
                                          .fingerprint = proto::format_fingerprint(node_),
                                          .code = std::move(code),
                                          .time_to_answer = time_to_answer,
                                          .answer = std::move(answers.first)});
  if (!shown) co_return PairingAnswer::Deny;
  const auto answer = co_await timeout(time_to_answer, answers.second.receive());
  co_return answer.value_or(std::nullopt);
}

Task<HostSession::Next> HostSession::send_paired() {
  const proto::Message paired = proto::Paired{net::endpoint_ticket_text(shared_.endpoint())};
  co_return co_await send_to_peer(paired);
}

// Wrong tries count against the key of the connection, whatever node id the message claims.
bool HostSession::accept_token(const proto::Pair& pair) {
  const proto::TokenCheck outcome = shared_.check_pairing_token(pair.secret, node_);
  if (outcome == proto::TokenCheck::Accepted) return true;
  kSessionLog.info("pairing failed, closing", field("outcome", outcome));
  return false;
}

bool HostSession::approve_device() {
  peer_.promote();
  const auto saved = shared_.approve_device(node_, name_);
  if (!saved) kSessionLog.error("saving approved devices failed: {}", saved.error());
  return saved.has_value();
}

}  // namespace velmorak::host
