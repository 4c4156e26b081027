#include "p2p/dns_sd/responder.h"

#include <algorithm>

namespace velmorak::p2p::dns_sd {
namespace {

// The numbers of RFC 6762.
constexpr int kProbes = 3;
constexpr int kAnnouncements = 3;
constexpr auto kProbeInterval = 250ms;
constexpr auto kAnnounceInterval = 1s;
constexpr auto kWaitAfterLostTie = 1s;
constexpr int kQuickConflicts = 15;
constexpr auto kWaitAfterManyConflicts = 5s;
constexpr auto kAnswerInterval = 1s;
constexpr auto kHostTtl = 120s;
constexpr auto kOtherTtl = 4500s;
constexpr auto kResolverTtl = 10s;

// Every instance name fits under a type of this length.
constexpr std::size_t kLongestType = Name::kLongestName - 1 - Name::kLongestLabel;

// "Office", "Office (2)", "Office (3)", ..., cut between characters where a label must end.
Name instance_name(const Advertisement& advertisement, int conflicts) {
  const std::string suffix = conflicts == 0 ? "" : fmt::format(" ({})", conflicts + 1);
  const std::string& text = advertisement.instance;
  std::size_t size = std::min(text.size(), Name::kLongestLabel - suffix.size());
  while (size > 1 && (text[size] & 0xc0) == 0x80) --size;
  return *advertisement.type.child(text.substr(0, size) + suffix);
}

// What two machines that probe for `name` at once compare. The greater claim wins.
auto claim(const Name& name, const std::vector<Record>& records) {
  std::vector<std::pair<RecordType, Bytes>> sorted;
  for (const Record& record : records) {
    if (record.name == name) sorted.emplace_back(record.type(), record.encoded_data());
  }
  std::ranges::sort(sorted);
  return sorted;
}

bool asks_for(const Message& query, const Record& record) {
  const auto answered = [&](const Question& question) { return record.answers(question); };
  const auto known = [&](const Record& theirs) {
    return theirs.name == record.name && theirs.data == record.data && theirs.ttl >= record.ttl / 2;
  };
  return std::ranges::any_of(query.questions, answered) &&
         std::ranges::none_of(query.answers, known);
}

}  // namespace

Result<Advertisement> Advertisement::from(const Service& service) {
  const auto type = Name::parse(service.type);
  if (!type || type->wire().size() > kLongestType) return fail("invalid service type");
  if (service.instance.empty()) return fail("the instance name is empty");
  const auto host = Name::parse(service.host);
  if (!host) return fail("invalid host name");
  const auto txt = Txt::from(service.properties);
  if (!txt) return fail("invalid TXT properties");
  return Advertisement{*type, service.instance, {.port = service.port, .target = *host}, *txt};
}

Responder::Responder(Advertisement advertisement, Interfaces interfaces, Instant now,
                     std::uint32_t seed)
    : advertisement_(std::move(advertisement)),
      random_(seed),
      name_(instance_name(advertisement_, 0)) {
  set_interfaces(std::move(interfaces), now);
}

void Responder::update(Advertisement advertisement, Instant now) {
  advertisement_ = std::move(advertisement);
  if (probing()) return;
  step_ = kProbes;
  next_step_ = now;
}

// A new link may have a machine of the same name on it.
void Responder::set_interfaces(Interfaces interfaces, Instant now) {
  interfaces_ = std::move(interfaces);
  start_probing(now + random_delay(0ms, kProbeInterval));
}

std::optional<Outgoing> Responder::receive(const Message& message, InterfaceIndex via,
                                           const SocketAddress& sender, Instant now) {
  if (!interfaces_.contains(via)) return std::nullopt;
  if (message.is_response) {
    if (has_rival(message.answers)) on_conflict(now);
  } else if (probing()) {
    if (loses_tie_to(message)) start_probing(now + kWaitAfterLostTie);
  } else if (sender.port == kMdnsPort) {
    schedule_answer(message, via, now);
  } else {
    return answer_resolver(message, via, sender);
  }
  return std::nullopt;
}

std::vector<Outgoing> Responder::poll(Instant now) {
  std::vector<Outgoing> out;
  if (now >= next_step_ && step_ < kProbes) {
    Message probe{.questions = {{name_, RecordType::Any}}, .authorities = instance_records()};
    for (Record& record : probe.authorities) record.cache_flush = false;
    for (const auto& [via, addresses] : interfaces_) out.push_back({via, probe});
    ++step_;
    next_step_ = now + kProbeInterval;
  } else if (now >= next_step_) {
    for (const auto& [via, addresses] : interfaces_) answers_[via].due = now;
    announced_ = true;
    const int sent = ++step_ - kProbes;
    next_step_ = sent < kAnnouncements ? now + sent * kAnnounceInterval : Instant::max();
  }
  for (auto& [via, timer] : answers_) {
    if (now < timer.due) continue;
    out.push_back({via, {.is_response = true, .answers = all_records(via)}});
    timer = {.last_sent = now};
  }
  return out;
}

Instant Responder::next_poll() const {
  Instant next = next_step_;
  for (const auto& [via, timer] : answers_) next = std::min(next, timer.due);
  return next;
}

// The addresses and the type stay: other services may share them.
std::vector<Outgoing> Responder::goodbye() const {
  if (!announced_) return {};
  Message message{.is_response = true, .answers = instance_records()};
  message.answers.push_back({advertisement_.type, name_});
  for (Record& record : message.answers) record.ttl = 0s;
  std::vector<Outgoing> out;
  for (const auto& [via, addresses] : interfaces_) out.push_back({via, message});
  return out;
}

void Responder::start_probing(Instant first_probe) {
  step_ = 0;
  next_step_ = first_probe;
  answers_.clear();
}

// An established name is given up only when the rival also defends it against new probes.
void Responder::on_conflict(Instant now) {
  // What arrives before our first probe may be an echo of the conflict that we are settling.
  if (step_ == 0) return;
  if (probing()) {
    name_ = instance_name(advertisement_, ++conflicts_);
    announced_ = false;
  }
  start_probing(now + (conflicts_ < kQuickConflicts ? random_delay(0ms, kProbeInterval)
                                                    : kWaitAfterManyConflicts));
}

// Always by multicast: with several responders on one port, a unicast may reach the wrong one.
void Responder::schedule_answer(const Message& query, InterfaceIndex via, Instant now) {
  const bool is_probe = !query.authorities.empty();
  AnswerTimer& timer = answers_[via];
  const Instant allowed = timer.last_sent + (is_probe ? kProbeInterval : kAnswerInterval);
  for (const Record& record : all_records(via)) {
    if (!asks_for(query, record)) continue;
    // Many machines answer for a shared record, and should not all do so in the same instant.
    const Duration delay = record.cache_flush ? 0ms : random_delay(20ms, 120ms);
    timer.due = std::min(timer.due, std::max(now + delay, allowed));
  }
}

// After an update the step is kProbes too, but only until the next poll.
bool Responder::probing() const { return step_ <= kProbes; }

// Our own messages come back to us, possibly out of date. The host name tells them apart.
bool Responder::has_rival(const std::vector<Record>& records) const {
  return std::ranges::any_of(records, [&](const Record& record) {
    const auto* srv = std::get_if<Srv>(&record.data);
    return srv && record.ttl > 0s && record.name == name_ &&
           srv->target != advertisement_.srv.target;
  });
}

bool Responder::loses_tie_to(const Message& probe) const {
  return has_rival(probe.authorities) &&
         claim(name_, instance_records()) < claim(name_, probe.authorities);
}

// A plain DNS resolver, which asks from a port of its own and expects a plain DNS answer.
std::optional<Outgoing> Responder::answer_resolver(const Message& query, InterfaceIndex via,
                                                   const SocketAddress& sender) const {
  if (query.questions.size() != 1) return std::nullopt;
  Message answer{.id = query.id, .is_response = true, .questions = query.questions};
  // Whoever asks for the instances needs the rest next (RFC 6763, 12.1).
  const bool browses = asks_for(query, {advertisement_.type, name_, kOtherTtl});
  for (const Record& record : all_records(via)) {
    if (browses || asks_for(query, record))
      answer.answers.push_back({record.name, record.data, kResolverTtl});
  }
  if (answer.answers.empty()) return std::nullopt;
  return Outgoing{via, std::move(answer), sender};
}

std::vector<Record> Responder::instance_records() const {
  return {{name_, advertisement_.srv, kHostTtl, true},
          {name_, advertisement_.txt, kOtherTtl, true}};
}

std::vector<Record> Responder::all_records(InterfaceIndex via) const {
  std::vector<Record> records = instance_records();
  records.push_back({advertisement_.type, name_, kOtherTtl});
  records.push_back({*Name::parse("_services._dns-sd._udp.local"), advertisement_.type, kOtherTtl});
  for (const IpAddress& address : interfaces_.at(via)) {
    records.push_back({advertisement_.srv.target, address, kHostTtl, true});
  }
  return records;
}

Duration Responder::random_delay(std::chrono::milliseconds least, std::chrono::milliseconds most) {
  return 1ms * std::uniform_int_distribution(least.count(), most.count())(random_);
}

}  // namespace velmorak::p2p::dns_sd
