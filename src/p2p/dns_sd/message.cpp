#include "p2p/dns_sd/message.h"

#include <utility>

#include "base/overloaded.h"

namespace velmorak::p2p::dns_sd {
namespace {

constexpr std::uint16_t kResponseFlag = 0x8000;
constexpr std::uint16_t kAuthoritativeFlag = 0x0400;
constexpr std::uint16_t kOpcodeAndErrorBits = 0x780f;
constexpr std::uint16_t kClassInternet = 1;
// The top bit of the class: cache flush in a record, a wish for a unicast answer in a question.
constexpr std::uint16_t kClassFlag = 0x8000;
constexpr std::uint8_t kPointerBits = 0xc0;
// Real names use two or three. The limit is what ends a loop of pointers.
constexpr int kMostPointers = 16;
constexpr std::size_t kLongestTxtString = 255;
constexpr std::size_t kLargestTxt = 900;

// Once it has met something malformed it yields zeros, so callers need to ask only at the end.
class Reader {
 public:
  explicit Reader(ByteView packet) : packet_(packet) {}

  [[nodiscard]] bool ok() const { return ok_; }

  std::uint16_t u16() {
    const ByteView b = take(2);
    return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] << 8 | b[1]);
  }

  void questions(unsigned count, std::vector<Question>& into) {
    while (count-- > 0 && ok_) {
      Question question{name(), RecordType{u16()}};
      u16();
      into.push_back(std::move(question));
    }
  }

  void records(unsigned count, std::vector<Record>& into) {
    while (count-- > 0 && ok_) {
      if (auto next = record()) into.push_back(*std::move(next));
    }
  }

 private:
  ByteView take(std::size_t count) {
    ok_ = ok_ && at_ + count <= packet_.size();
    return ok_ ? packet_.subspan(std::exchange(at_, at_ + count), count) : ByteView();
  }

  std::uint8_t u8() {
    const ByteView b = take(1);
    return b.empty() ? 0 : b[0];
  }

  Name name() {
    Name result;
    std::optional<std::size_t> after_first_pointer;
    int pointers = 0;
    while (const std::uint8_t length = u8()) {
      if (length >= kPointerBits) {
        const std::size_t target = static_cast<std::size_t>(length - kPointerBits) << 8 | u8();
        if (!after_first_pointer) after_first_pointer = at_;
        at_ = target;
        if (++pointers > kMostPointers) ok_ = false;
      } else if (!result.append(text_of(take(length)))) {
        ok_ = false;
      }
    }
    at_ = after_first_pointer.value_or(at_);
    return result;
  }

  std::optional<Record> record() {
    Record result{.name = name()};
    const RecordType type{u16()};
    const std::uint16_t record_class = u16();
    const std::uint32_t ttl_high = u16();
    result.ttl = std::chrono::seconds(ttl_high << 16 | u16());
    result.cache_flush = (record_class & kClassFlag) != 0;
    const std::size_t size = u16();
    const std::size_t end = at_ + size;

    if (type == RecordType::Ptr) {
      result.data = name();
    } else if (type == RecordType::Srv) {
      result.data = Srv{u16(), u16(), u16(), name()};
    } else if (type == RecordType::Txt) {
      result.data = Txt{to_bytes(take(size))};
    } else if (const auto address = IpAddress::from_bytes(take(size))) {
      result.data = *address;
    }
    if (at_ != end) ok_ = false;
    if (result.type() != type || (record_class & ~kClassFlag) != kClassInternet) return {};
    return result;
  }

  ByteView packet_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

void put_u16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void put_record(Bytes& out, const Record& record) {
  const Bytes data = record.encoded_data();
  const auto ttl = static_cast<std::uint32_t>(record.ttl.count());
  append(out, record.name.wire());
  put_u16(out, std::to_underlying(record.type()));
  put_u16(out, kClassInternet | (record.cache_flush ? kClassFlag : 0));
  put_u16(out, ttl >> 16);
  put_u16(out, ttl);
  put_u16(out, data.size());
  append(out, data);
}

}  // namespace

std::optional<Txt> Txt::from(const std::vector<TxtProperty>& properties) {
  Txt txt;
  for (const auto& [key, value] : properties) {
    const std::string pair = key + '=' + value;
    if (key.empty() || key.contains('=') || pair.size() > kLongestTxtString) return std::nullopt;
    txt.strings.push_back(static_cast<std::uint8_t>(pair.size()));
    append(txt.strings, bytes_of(pair));
  }
  if (txt.strings.size() > kLargestTxt) return std::nullopt;
  // A TXT record may not be empty; it then holds one empty string.
  if (txt.strings.empty()) txt.strings.push_back(0);
  return txt;
}

std::vector<TxtProperty> Txt::properties() const {
  std::vector<TxtProperty> found;
  for (ByteView rest = strings; !rest.empty() && rest[0] < rest.size();
       rest = rest.subspan(1 + rest[0])) {
    const std::string_view pair = text_of(rest.subspan(1, rest[0]));
    const std::string_view key = pair.substr(0, pair.find('='));
    const std::string_view value = pair.substr(std::min(key.size() + 1, pair.size()));
    if (!key.empty()) found.push_back({std::string(key), std::string(value)});
  }
  return found;
}

RecordType Record::type() const {
  return std::visit(
      Overloaded{[](const Name&) { return RecordType::Ptr; },
                 [](const Srv&) { return RecordType::Srv; },
                 [](const Txt&) { return RecordType::Txt; },
                 [](const IpAddress& ip) { return ip.is_v4() ? RecordType::A : RecordType::Aaaa; }},
      data);
}

bool Record::answers(const Question& question) const {
  return (question.type == type() || question.type == RecordType::Any) && question.name == name;
}

Bytes Record::encoded_data() const {
  return std::visit(Overloaded{[](const Name& target) { return to_bytes(target.wire()); },
                               [](const Txt& txt) { return txt.strings; },
                               [](const IpAddress& ip) { return to_bytes(ip.bytes()); },
                               [](const Srv& srv) {
                                 Bytes out;
                                 put_u16(out, srv.priority);
                                 put_u16(out, srv.weight);
                                 put_u16(out, srv.port);
                                 append(out, srv.target.wire());
                                 return out;
                               }},
                    data);
}

std::optional<Message> Message::parse(ByteView packet) {
  Reader reader(packet);
  Message message{.id = reader.u16()};
  const std::uint16_t flags = reader.u16();
  if ((flags & kOpcodeAndErrorBits) != 0) return std::nullopt;
  message.is_response = (flags & kResponseFlag) != 0;

  const unsigned questions = reader.u16();
  const unsigned answers = reader.u16();
  const unsigned authorities = reader.u16();
  const unsigned additional = reader.u16();
  reader.questions(questions, message.questions);
  reader.records(answers, message.answers);
  reader.records(authorities, message.authorities);
  reader.records(additional, message.answers);
  if (!reader.ok()) return std::nullopt;
  return message;
}

// Names are not compressed: our messages fit a packet as they are.
Bytes Message::encode() const {
  Bytes out;
  put_u16(out, id);
  put_u16(out, is_response ? kResponseFlag | kAuthoritativeFlag : 0);
  put_u16(out, questions.size());
  put_u16(out, answers.size());
  put_u16(out, authorities.size());
  put_u16(out, 0);
  for (const Question& question : questions) {
    append(out, question.name.wire());
    put_u16(out, std::to_underlying(question.type));
    put_u16(out, kClassInternet);
  }
  for (const Record& record : answers) put_record(out, record);
  for (const Record& record : authorities) put_record(out, record);
  return out;
}

}  // namespace velmorak::p2p::dns_sd
