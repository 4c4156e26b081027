/*
 * Runs DNS-SD responders and a browser against each other in simulated time, with messages handed
 * over in memory and no real waiting. DnsSdLink holds the clock, the parties and a record of all
 * messages sent. Its run_for polls the parties, passes what they say to everybody through send,
 * and jumps the clock to the next moment at which one of them wants a poll. Tests compare the
 * browser's events as short lines of text and look into sent_ for what was on the link. The last
 * two tests use the cache and the advertisement on their own.
 */
#include <gmock/gmock.h>

#include <list>

#include "p2p/dns_sd/browser.h"
#include "p2p/dns_sd/responder.h"

namespace velmorak::p2p::dns_sd {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr InterfaceIndex kLan = 2;
constexpr IpAddress kAddress = IpAddress::v4({10, 0, 0, 5});
const std::string kType = "_test._udp.local.";

Name type() { return *Name::parse(kType); }

Advertisement service(std::string instance, std::string host, std::vector<TxtProperty> txt = {}) {
  return Advertisement::from({kType, instance, host + ".local.", 4000, txt}).value();
}

// Responders and a browser on one simulated link, on which everybody also hears themselves.
class DnsSdLink : public testing::Test {
 protected:
  // The reference stays valid while more responders are added, because a std::list never moves its
  // elements.
  Responder& advertise(const Advertisement& advertisement) {
    return responders_.emplace_back(advertisement, Interfaces{{kLan, {kAddress}}}, now_, 1);
  }

  void browse() { browser_.emplace(type(), kType, Interfaces{{kLan, {}}}, now_); }

  // Each message goes through encode and parse first, so the parties see only what survives the
  // wire format, and one that cannot be parsed ends the test.
  void send(const Message& message) {
    const Message heard = sent_.emplace_back(Message::parse(message.encode()).value());
    for (Responder& responder : responders_) {
      // The sender's port is the mDNS port, so a responder must not return a direct reply here;
      // what it has to say comes out of a later poll.
      EXPECT_FALSE(responder.receive(heard, kLan, {kAddress, kMdnsPort}, now_));
    }
    if (browser_) browser_->receive(heard, kLan, now_);
  }

  // Polls only when the rules ask for it, and returns the browser's events as text.
  std::vector<std::string> run_for(Duration duration) {
    // After a poll that yields messages the clock stands still and everybody is polled again,
    // since a message just heard may call for another at once. Time moves on only when nothing was
    // sent, and the end itself is still polled, so run_for(0s) handles what is due now. This
    // relies on next_poll lying after now_ by then, or the loop would not end.
    const Instant end = now_ + duration;
    std::vector<std::string> events;
    for (;;) {
      const std::vector<Outgoing> in_flight = poll(events);
      for (const Outgoing& outgoing : in_flight) send(outgoing.message);
      if (!in_flight.empty()) continue;
      if (now_ == end) return events;
      // The clock stops at the end even if the next poll lies beyond it, so consecutive runs add
      // up exactly.
      now_ = std::min(end, next_poll());
    }
  }

  std::ptrdiff_t responses() const { return std::ranges::count_if(sent_, &Message::is_response); }

  Instant now_ = Instant() + 1h;
  std::list<Responder> responders_;
  std::optional<Browser> browser_;
  std::vector<Message> sent_;

 private:
  Instant next_poll() const {
    Instant next = browser_ ? browser_->next_poll() : Instant::max();
    for (const Responder& responder : responders_) next = std::min(next, responder.next_poll());
    return next;
  }

  // Everybody is polled before any message is delivered, so messages of the same instant cross
  // each other, as two simultaneous probes do. Queries of the browser and messages of the
  // responders leave in one list.
  std::vector<Outgoing> poll(std::vector<std::string>& events) {
    Browser::Output output = browser_ ? browser_->poll(now_) : Browser::Output();
    for (const ServiceEvent& event : output.events) events.push_back(text(event));
    for (Responder& responder : responders_) {
      std::ranges::move(responder.poll(now_), std::back_inserter(output.queries));
    }
    return output.queries;
  }

  // A resolved service becomes "+Office key=value" and any other event "-Office". The name is cut
  // at the first "._", where the service type begins, so the dot and space in "Dr. Ñandú" do no
  // harm.
  static std::string text(const ServiceEvent& event) {
    const auto instance = [](const auto& e) {
      return e.full_name.substr(0, e.full_name.find("._"));
    };
    const auto* resolved = std::get_if<ServiceResolved>(&event);
    if (!resolved) return "-" + std::visit(instance, event);
    std::string line = "+" + instance(*resolved);
    for (const auto& [key, value] : resolved->properties) line += " " + key + "=" + value;
    return line;
  }
};

TEST_F(DnsSdLink, ServiceIsProbedThenAnnouncedChangedAndWithdrawn) {
  browse();
  Responder& responder = advertise(service("Dr. Ñandú", "a"));
  // In mDNS, three probes 250 ms apart follow a random wait of up to 250 ms. The name therefore
  // cannot be announced by 740 ms, and must be by 1040 ms, when the next run ends.
  EXPECT_THAT(run_for(740ms), IsEmpty());
  // Nothing has been announced so far, so there is nothing to withdraw.
  EXPECT_THAT(responder.goodbye(), IsEmpty());
  EXPECT_THAT(run_for(300ms), ElementsAre("+Dr. Ñandú"));
  // Probes are told from other messages by their authority section, which carries the records that
  // the prober wants to own.
  EXPECT_EQ(std::ranges::count_if(sent_, [](auto& m) { return !m.authorities.empty(); }), 3);

  // Both changes fall within the second in which a cache keeps the old record too.
  responder.update(service("Dr. Ñandú", "a", {{"pair", "1"}}), now_);
  EXPECT_THAT(run_for(100ms), ElementsAre("+Dr. Ñandú pair=1"));
  responder.update(service("Dr. Ñandú", "a"), now_);
  // The exact match over a whole minute also shows that the older properties do not come back.
  EXPECT_THAT(run_for(1min), ElementsAre("+Dr. Ñandú"));

  // The message is copied out before its responder is destroyed, and is then sent by hand, so the
  // browser alone hears it.
  const Message goodbye = responder.goodbye().at(0).message;
  responders_.clear();
  send(goodbye);
  EXPECT_THAT(run_for(1s), ElementsAre("-Dr. Ñandú"));
}

TEST_F(DnsSdLink, ServiceStaysListedWhileItAnswersAndExpiresWhenItStops) {
  advertise(service("Office", "a"));
  // The announcements pass before there is a browser, which then has to ask for the service.
  run_for(10s);
  browse();
  EXPECT_THAT(run_for(120ms), ElementsAre("+Office"));

  sent_.clear();
  EXPECT_THAT(run_for(3h), IsEmpty());
  // 3h / 90s is 120, so fewer than 120 responses may be sent in the three hours. The empty run
  // before it shows that a refresh with unchanged data is no event.
  EXPECT_LT(responses(), 3h / 90s) << "only the refreshes need an answer";

  // The responder vanishes without a goodbye, so only the expiry of its records can bring the
  // removal.
  responders_.clear();
  EXPECT_THAT(run_for(120s), ElementsAre("-Office"));
}

// A DNS label holds at most 63 bytes, and "ñ" takes two, so the name grows to 71. Its first 63
// bytes are "x" and 31 whole letters. With " (2)" only 59 are left for the name, which is "x" and
// 29 letters.
TEST_F(DnsSdLink, NewcomerWithATakenNameNumbersItselfWithinOneLabel) {
  std::string name = "x";
  while (name.size() < 70) name += "ñ";
  browse();
  advertise(service(name, "b", {{"is", "first"}}));
  EXPECT_THAT(run_for(10s), ElementsAre("+" + name.substr(0, 63) + " is=first"));
  // The first service is established, so it keeps the name although the newcomer's property is the
  // greater one.
  advertise(service(name, "a", {{"is", "second"}}));
  EXPECT_THAT(run_for(10s), ElementsAre("+" + name.substr(0, 59) + " (2) is=second"));
  // With a second "x" in front, byte 63 would be half a letter, so the cut falls at 62: the new
  // "x" and 61 bytes of the old name. That differs from the names in use, so no number is added.
  advertise(service("x" + name, "c"));
  EXPECT_THAT(run_for(10s), ElementsAre("+x" + name.substr(0, 61)));
}

// Both start at the same instant and hear each other's probes. The second is greater in its host
// as well as in its property. The loser has to probe again under its new name, and so appears
// later.
TEST_F(DnsSdLink, OfTwoThatProbeAtOnceTheGreaterKeepsTheName) {
  browse();
  advertise(service("PC", "a", {{"n", "1"}}));
  advertise(service("PC", "b", {{"n", "2"}}));
  EXPECT_THAT(run_for(10s), ElementsAre("+PC n=2", "+PC (2) n=1"));
}

TEST_F(DnsSdLink, EstablishedTwinsSettleWhenTheirNetworksJoin) {
  advertise(service("PC", "a", {{"n", "1"}}));
  run_for(10s);
  // The first responder is taken off the link, so the second can establish the same name without
  // hearing of it.
  std::list<Responder> elsewhere = std::exchange(responders_, {});
  advertise(service("PC", "b", {{"n", "2"}}));
  run_for(10s);
  responders_.splice(responders_.end(), elsewhere);
  // Neither twin has a reason to speak by itself, so a query makes both answer and notice the
  // conflict. The browser starts only after they have settled, and sees just the final names, in
  // either order.
  send({.questions = {{type(), RecordType::Ptr}}});
  run_for(10s);

  browse();
  EXPECT_THAT(run_for(1s), testing::UnorderedElementsAre("+PC n=2", "+PC (2) n=1"));
}

TEST_F(DnsSdLink, FloodOfQueriesGetsOneAnswerASecond) {
  advertise(service("Office", "a"));
  run_for(10s);
  sent_.clear();
  // The queries are 10 ms apart and last 3 seconds in all, which allows three answers.
  for (int i = 0; i < 300; ++i) {
    send({.questions = {{type(), RecordType::Ptr}}});
    run_for(10ms);
  }
  EXPECT_EQ(responses(), 3);
}

TEST_F(DnsSdLink, PlainResolverIsAnsweredDirectly) {
  Responder& responder = advertise(service("Office", "a"));
  run_for(10s);
  const Name host = *Name::parse("A.LOCAL");
  // A port other than the mDNS one marks a plain resolver, which gets its reply as the return
  // value of receive.
  const SocketAddress resolver{kAddress, 40000};
  const Message query{.id = 7, .questions = {{host, RecordType::A}}};

  const auto reply = responder.receive(query, kLan, resolver, now_);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->receiver, resolver);
  // The reply repeats the id and the question, and the record lives for only 10 seconds. The host
  // was advertised as "a.local.", so names match regardless of case.
  EXPECT_EQ(reply->message, (Message{7, true, query.questions, {{host, kAddress, 10s}}}));

  // One answer is all that a browser needs.
  browse();
  const Message instances{.questions = {{type(), RecordType::Ptr}}};
  browser_->receive(responder.receive(instances, kLan, resolver, now_).value().message, kLan, now_);
  // The clock does not move in this run, so that one reply has to bring the instance's other
  // records along with the pointer.
  EXPECT_THAT(run_for(0s), ElementsAre("+Office"));
}

TEST_F(DnsSdLink, BrowserAsksForWhatAnAnswerLeftOutAndForgetsALostInterface) {
  // The byte 0xff is not valid UTF-8. It must stay as it is in questions, while events show the
  // replacement character.
  const Name instance = *type().child("Bad \xff");
  const Name host = *Name::parse("terse.local");
  browse();
  // No responder exists here; the test gives the answers itself, one piece at a time, and checks
  // after each what the browser asks for next.
  send({.is_response = true, .answers = {{type(), instance, 120s}}});
  EXPECT_THAT(run_for(200ms), IsEmpty());
  EXPECT_THAT(sent_.back().questions, ElementsAre(Question{instance, RecordType::Txt},
                                                  Question{instance, RecordType::Srv}));
  send({.is_response = true,
        .answers = {{instance, Srv{.target = host}, 120s}, {instance, Txt(), 120s}}});
  EXPECT_THAT(run_for(200ms), IsEmpty());
  EXPECT_EQ(sent_.back().questions.at(0), (Question{host, RecordType::A}));
  send({.is_response = true, .answers = {{host, kAddress, 120s}}});
  EXPECT_THAT(run_for(0s), ElementsAre("+Bad \uFFFD"));

  // Without an interface the service goes at once, with neither a goodbye nor an expiry.
  browser_->set_interfaces({}, now_);
  EXPECT_THAT(run_for(0s), ElementsAre("-Bad \uFFFD"));
}

TEST(DnsSdCache, FloodCannotGrowItNorKeepKnownRecordsFromBeingRefreshed) {
  const Question question{*Name::parse("a.local"), RecordType::A};
  // Gives each n an address of its own under the same name: 300 becomes 10.0.1.44.
  const auto record = [&](unsigned n) {
    return Record{question.name, IpAddress::v4({10, 0, std::uint8_t(n >> 8), std::uint8_t(n)}),
                  120s};
  };
  Cache cache;
  for (unsigned n = 0; n < Cache::kCapacity + 50; ++n) cache.insert(record(n), kLan, Instant());
  // The cache is full, yet a record that it has already seen must get a new life: 100 s plus 120 s
  // is the 220 s expected below. The refreshed record is looked for at the back.
  cache.insert(record(0), kLan, Instant() + 100s);

  EXPECT_EQ(cache.find(question).size(), Cache::kCapacity);
  EXPECT_EQ(cache.find(question).back().expires, Instant() + 220s);
}

TEST(DnsSdAdvertisement, RefusesWhatDoesNotFitIntoRecords) {
  // The last three hosts and properties fail for different reasons: an empty label between two
  // dots, a key that contains the separator "=", and "k=" with 254 bytes, which makes 256 where a
  // TXT string holds 255.
  const Service cases[] = {
      {"", "PC", "a.local."},
      {kType, "", "a.local."},
      {kType, "PC", "a..local."},
      {kType, "PC", "a.local.", 1, {{"a=b", "c"}}},
      {kType, "PC", "a.local.", 1, {{"k", std::string(254, 'v')}}},
  };
  for (const Service& bad : cases) EXPECT_FALSE(Advertisement::from(bad)) << &bad - cases;
}

}  // namespace
}  // namespace velmorak::p2p::dns_sd
