// The half of AppState that does what the page asks.

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/fixture.h"
#include "base/thread.h"

namespace velmorak::app {
namespace {

// Hands out a copy and leaves the pending invite in place. It counts only when the page asks to
// pair and names the very key the invite is for.
std::optional<PendingInvite> take_matching_invite(const std::optional<PendingInvite>& invite,
                                                  bool pair, const std::string& key) {
  return pair && invite && invite->key == key ? invite : std::nullopt;
}

// The error word names where the link came from, and matters only when no invite came of it. Both
// kinds of reply carry the request's id.
std::string invite_answer(const std::optional<PendingInvite>& invite,
                          std::optional<std::string_view> error, std::uint64_t id) {
  if (!invite) return invite_error_json(error, id);
  kAppLog.info("pairing link to {} ({})", invite->link.name, invite->key);
  return invite_message_json(*invite, id);
}

}  // namespace

void AppState::on(const request::Connect& request) {
  const auto invite = take_matching_invite(pending_invite_, request.pair, request.key);
  // An invite goes first, so at most one of the two ways to pair is in effect.
  const bool by_request = request.request && !invite && hosts_.lan_host_offers_pairing(request.key);
  const bool pairing = invite || by_request;
  kAppLog.info("page: connect to {} ({})", request.name, request.key, field("pairing", pairing),
               field("request", by_request));
  // This comes before either kind of start, so a connect that then fails does not bring the
  // earlier session back.
  stop_session();

  // start_session dereferences the data folder unchecked and relies on this branch.
  if (!hosts_.data_folder()) return start_fixture_session(request.name, invite, pairing);
  if (const auto started = start_session(request.key, invite, by_request); !started) {
    kAppLog.warn("connecting: {}", started.error());
    page_.post_to_page(failure_event_json("unreachable", started.error().text));
  }
}

Result<> AppState::start_session(const std::string& key, const std::optional<PendingInvite>& invite,
                                 bool by_request) {
  // Counted up before anything can fail, so a failed attempt uses up its number and the next one
  // gets another. The thread and the session share it.
  const std::uint64_t id = ++session_counter_;
  ASSIGN_OR_RETURN(auto options, session_options(*hosts_.data_folder(), key, invite, by_request));
  ASSIGN_OR_RETURN(auto thread, spawn_session_thread(services_.run_session, std::move(options), id,
                                                     services_.send_user_event));
  // Reached only when the options and the thread both worked out. An earlier return leaves
  // session_ as it was.
  session_.emplace(id, key, invite || by_request, std::move(thread),
                   std::bind_front(&AppState::start_keys, this));
  return {};
}

void AppState::start_fixture_session(const std::string& name,
                                     const std::optional<PendingInvite>& invite, bool pairing) {
  // With pairing but no recording, the page still gets these events before the failure further
  // down.
  if (play_units_ || pairing) {
    PageState state(pairing, Clock::now());
    for (const auto& output : fixture_display_list_event(name, pairing)) {
      post_session_output(state, output);
    }
  }
  // The invite is used up here. The parameter is the copy that the connect handler took, so it
  // outlives the reset.
  if (invite) {
    pending_invite_.reset();
    hosts_.add({.name = invite->link.name, .node_id = invite->key});
    post_hosts();
  }
  if (!play_units_) {
    return page_.post_to_page(
        failure_event_json("unreachable", "--fixture without --play has no picture."));
  }

  const auto log_key = [](const proto::Key& key) {
    kAppLog.info("keys: to the host {}", proto::Message(key));
  };
  // No host is there to receive keys, so they are written to the log instead.
  auto keys = start_keys(proto::Os::MacOs, log_key);
  auto player = PlayThread::start(*play_units_, services_.send_user_event);
  if (!player) {
    kAppLog.error("starting the play thread: {}", player.error());
    return services_.exit(1);
  }
  // The player holds only a view of play_units_, which therefore must not change while playback_
  // exists.
  playback_.emplace(std::move(keys), *std::move(player));
}

void AppState::on(const request::ConfirmPairCode&) {
  kAppLog.info("page: the pairing code matches");
  if (session_) session_->send_session_command(viewer::command::ConfirmCode{});
}

void AppState::on(const request::Send& request) {
  auto message = decode_page_frame(request.b);
  if (!message) {
    kAppLog.warn("page: a frame for the host that does not decode: {}", message.error());
  } else if (session_) {
    // The check for the front window goes along as a function, so that it gives the state at the
    // time it is called.
    session_->on_page_message(*std::move(message), [this] { return web_view_.is_in_front(); });
  } else if (std::holds_alternative<proto::Key>(*message) && playback_ && playback_->keys) {
    kAppLog.info("page: kept from the host {}", *message);
  } else {
    kAppLog.info("page: to the host {}", *message);
  }
}

void AppState::on(const request::Close&) {
  kAppLog.info("page: close");
  stop_session();
}

void AppState::on(const request::Hosts&) { post_hosts(); }

void AppState::on(const request::Update&) {
  if (manifest_) page_.post_to_page(update_event_json(manifest_->version, manifest_->url));
}

void AppState::on(const request::Forget& request) {
  kAppLog.info("page: forget {}", request.key);
  hosts_.forget(request.key);
  post_hosts();
}

// A link in the request wins over the clipboard, which is then not read at all.
void AppState::on(const request::Invite& request) {
  if (request.link) return answer_invite(request.link, "link", request.id);
  answer_invite(services_.clipboard_text(), "clipboard", request.id);
}

void AppState::on(const request::Launch& request) {
  // The exchange empties launch_link_, so each link is answered once. A launch request that finds
  // none gets a reply without an error word.
  const auto link = std::exchange(launch_link_, std::nullopt);
  answer_invite(link, link ? std::optional("link") : std::nullopt, request.id);
}

void AppState::answer_invite(const std::optional<std::string>& link,
                             std::optional<std::string_view> error, std::uint64_t id) {
  // A link that cannot be read also clears the invite from before, so a later connect cannot pair
  // with the old one.
  pending_invite_ = link ? read_pairing_link(*link) : std::nullopt;
  page_.post_to_page(invite_answer(pending_invite_, error, id));
}

void AppState::on(const request::Fullscreen&) {
  const bool on = !web_view_.is_fullscreen();
  web_view_.set_fullscreen(on);
  page_.post_to_page(fullscreen_event_json(on));
}

void AppState::on(const request::OpenPairing& request) {
  kAppLog.info("page: open pairing");
  // The lambda holds copies and not `this`, since a detached thread may outlive this object. The
  // outcome comes back as an event with the request's id.
  const auto started = start_detached_thread(
      "open-pairing",
      [open = services_.open_pairing_on_host, post = services_.send_user_event, id = request.id] {
        post(event::OpenPairingDone{id, open()});
      });
  if (!started) {
    kAppLog.error("starting velmorak-host --open-pairing: {}", started.error());
    // Handled directly, as no thread is there to post it, so the page's request does not stay
    // open.
    on(event::OpenPairingDone{request.id, false});
  }
}

}  // namespace velmorak::app
