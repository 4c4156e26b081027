#include "p2p/dns_sd/browser.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace velmorak::p2p::dns_sd {
namespace {

constexpr Duration kLongestQueryInterval = 1h;
constexpr auto kLookupDelay = 100ms;
// These keep a query within one Ethernet frame.
constexpr std::size_t kMostQuestions = 5;
constexpr std::size_t kMostKnownAnswers = 10;

void ask(const std::set<Question>& questions, InterfaceIndex via, std::vector<Outgoing>& out) {
  std::size_t asked = 0;
  for (const Question& question : questions) {
    if (asked++ % kMostQuestions == 0) out.push_back({via});
    out.back().message.questions.push_back(question);
  }
}

}  // namespace

bool Browser::QueryTimer::fire(Instant now) {
  if (now < due) return false;
  due = now + interval;
  interval = std::min(2 * interval, kLongestQueryInterval);
  return true;
}

Browser::Browser(Name type, std::string type_text, Interfaces interfaces, Instant now)
    : type_(std::move(type)), type_text_(std::move(type_text)) {
  set_interfaces(std::move(interfaces), now);
}

void Browser::set_interfaces(Interfaces interfaces, Instant now) {
  interfaces_ = std::move(interfaces);
  cache_.erase_if([&](const Cache::Entry& entry) { return !interfaces_.contains(entry.via); });
  cache_changed_ = true;
  browse_timer_ = {now};
}

// A network is full of other services' records; only those that lead from our type are kept.
void Browser::receive(const Message& response, InterfaceIndex via, Instant now) {
  if (!response.is_response) return;
  const auto keep = [&](const Record& record) {
    cache_.insert(record, via, now);
    cache_changed_ = true;
  };
  for (const Record& record : response.answers) {
    if (const auto* instance = std::get_if<Name>(&record.data)) {
      if (record.name == type_ && instance->is_child_of(type_)) keep(record);
    } else if (record.name.is_child_of(type_)) {
      keep(record);
    }
  }
  for (const Record& record : response.answers) {
    if (std::holds_alternative<IpAddress>(record.data) && is_target(record.name)) keep(record);
  }
}

Browser::Output Browser::poll(Instant now) {
  if (now >= cache_.next_deadline()) {
    cache_.erase_if([&](const Cache::Entry& entry) { return now >= entry.expires; });
    cache_changed_ = true;
  }
  Output out;
  if (std::exchange(cache_changed_, false)) out.events = report_changes(now);

  std::set<Question> questions = cache_.take_refreshes(now);
  if (lookup_timer_.fire(now)) questions.insert(missing_.begin(), missing_.end());
  const bool refresh_instances = questions.erase({type_, RecordType::Ptr}) > 0;
  const bool browse = browse_timer_.fire(now) || refresh_instances;
  for (const auto& [via, addresses] : interfaces_) {
    if (browse) out.queries.push_back({via, browse_query(via, now)});
    ask(questions, via, out.queries);
  }
  return out;
}

Instant Browser::next_poll() const {
  return std::min({browse_timer_.due, lookup_timer_.due, cache_.next_deadline()});
}

std::optional<ServiceResolved> Browser::resolve(const Name& instance,
                                                std::set<Question>& missing) const {
  const auto srvs = cache_.find({instance, RecordType::Srv});
  const auto txts = cache_.find({instance, RecordType::Txt});
  if (srvs.empty()) missing.insert({instance, RecordType::Srv});
  if (txts.empty()) missing.insert({instance, RecordType::Txt});
  if (srvs.empty() || txts.empty()) return std::nullopt;

  const Srv& srv = std::get<Srv>(srvs.back().record.data);
  std::set<IpAddress> addresses;
  for (const RecordType family : {RecordType::A, RecordType::Aaaa}) {
    for (const Cache::Entry& entry : cache_.find({srv.target, family})) {
      addresses.insert(std::get<IpAddress>(entry.record.data));
    }
  }
  if (addresses.empty()) {
    missing.insert({{srv.target, RecordType::A}, {srv.target, RecordType::Aaaa}});
    return std::nullopt;
  }
  // The label is a stranger's bytes; the round trip replaces what is not UTF-8.
  return ServiceResolved{.full_name = to_utf8(to_utf32(instance.first_label())) + '.' + type_text_,
                         .type = type_text_,
                         .port = srv.port,
                         .addresses = {addresses.begin(), addresses.end()},
                         .properties = std::get<Txt>(txts.back().record.data).properties()};
}

std::vector<ServiceEvent> Browser::report_changes(Instant now) {
  std::map<Name, ServiceResolved> current;
  std::set<Question> missing;
  for (const Cache::Entry& entry : cache_.find({type_, RecordType::Ptr})) {
    const Name& instance = std::get<Name>(entry.record.data);
    if (auto service = resolve(instance, missing)) current.emplace(instance, *std::move(service));
  }
  if (missing != missing_) lookup_timer_ = {missing.empty() ? Instant::max() : now + kLookupDelay};
  missing_ = std::move(missing);

  std::vector<ServiceEvent> events;
  for (const auto& [instance, old] : reported_) {
    const auto found = current.find(instance);
    if (found == current.end() || found->second.full_name != old.full_name) {
      events.emplace_back(ServiceRemoved{old.full_name});
    }
  }
  for (const auto& [instance, service] : current) {
    const auto old = reported_.find(instance);
    if (old == reported_.end() || old->second != service) events.emplace_back(service);
  }
  reported_ = std::move(current);
  return events;
}

bool Browser::is_target(const Name& host) const {
  return std::ranges::any_of(cache_.find({type_, RecordType::Ptr}), [&](const Cache::Entry& ptr) {
    const auto srvs = cache_.find({std::get<Name>(ptr.record.data), RecordType::Srv});
    return !srvs.empty() && std::get<Srv>(srvs.back().record.data).target == host;
  });
}

// Listing the instances that we know well enough spares their owners an answer.
Message Browser::browse_query(InterfaceIndex via, Instant now) const {
  Message query{.questions = {{type_, RecordType::Ptr}}};
  for (const Cache::Entry& entry : cache_.find(query.questions.front())) {
    const auto left = std::chrono::floor<std::chrono::seconds>(entry.expires - now);
    if (entry.via == via && left > entry.record.ttl / 2 &&
        reported_.contains(std::get<Name>(entry.record.data)) &&
        query.answers.size() < kMostKnownAnswers) {
      query.answers.push_back({type_, entry.record.data, left});
    }
  }
  return query;
}

}  // namespace velmorak::p2p::dns_sd
