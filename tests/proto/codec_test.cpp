/*
 * Checks that messages survive the trip to bytes and back, and that bad input is refused with an
 * exact error text. Shared vectors are decoded, turned into JSON through the same schema walk for
 * each record, and encoded again, so both directions must agree with one file. Tables of broken
 * frames and payloads then fix which fault is reported first. The last tests feed FrameParser a
 * stream in pieces and check its limit and its behaviour after an error.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/json.h"
#include "base/text.h"
#include "os/file.h"
#include "proto/frame.h"
#include "proto/parser.h"
#include "proto/schema.h"
#include "support/paths.h"

namespace velmorak::proto {
namespace {

using Messages = std::vector<Message>;

// Spaces are for the reader.
Bytes hex(std::string text) {
  std::erase(text, ' ');
  return from_hex(text).value();
}

// Success becomes text too, so a case that should fail but passes shows up as a plain mismatch of
// strings.
std::string error_of(const auto& result) { return result ? "no error" : describe(result.error()); }

// A message in the form of wire_vectors.json: camel-case keys, records flattened, bytes in hex.
struct JsonFields {
  // The walk calls back into this object once for each field and appends to what `start` already
  // holds, so the type given by to_json comes before the fields.
  static json::Object of(const auto& record, json::Object start = {}) {
    JsonFields fields{std::move(start)};
    schema::fields(fields, record);
    return fields.object;
  }

  template <class T>
  void operator()(std::string_view name, const T& field, std::string_view /*label*/ = {}) {
    // A nested record adds its fields to the same object and its own name is dropped; that is the
    // flattening.
    if constexpr (schema::Record<T>) {
      schema::fields(*this, field);
    } else {
      std::string key(name);
      // Each underscore and the letter after it give way to that letter in upper case: pts_micros
      // becomes ptsMicros.
      for (std::size_t at; (at = key.find('_')) != std::string::npos;) {
        key.replace(at, 2, ascii_upper(key.substr(at + 1, 1)));
      }
      object.push_back({key, value(field)});
    }
  }

  template <class T>
  static json::Value value(const T& field) {
    // The test for bytes comes first, so that they turn into hex before the last branch would hand
    // them to json::Value as they are. Enums go out as their numbers.
    if constexpr (std::is_convertible_v<T, ByteView>) {
      return to_hex(field);
    } else if constexpr (schema::Enum<T>) {
      return std::to_underlying(field);
    } else {
      return field;
    }
  }
  template <class T>
  static json::Value value(const std::optional<T>& field) {
    return field ? value(*field) : json::Value();
  }
  static json::Value value(Modifiers modifiers) { return modifiers.bits; }
  static json::Value value(const RedundantAudio& audio) {
    return json::Object{{"ptsMicros", audio.pts_micros}, {"data", to_hex(audio.data)}};
  }
  static json::Value value(const std::vector<DisplayInfo>& displays) {
    // Displays are not flattened: each gets an object of its own, since their keys would otherwise
    // repeat in one object.
    json::Array items;
    for (const DisplayInfo& display : displays) items.push_back(of(display));
    return items;
  }

  json::Object object;
};

std::string to_json(const Message& message) {
  std::string type(type_name(message));
  // Only the first letter changes, so a type called VideoFrame would be written as videoFrame.
  type.replace(0, 1, ascii_lower(type.substr(0, 1)));
  return json::write(std::visit(
      [&](const auto& any) {
        return JsonFields::of(any, {{"type", type}});
      },
      message));
}

TEST(Codec, EveryMessageTypeMatchesTheVectorsThatThePageChecksToo) {
  const Bytes file = os::read_file(test::source_path("tests/proto/wire_vectors.json"))->value();
  const json::Value vectors = json::parse(text_of(file)).value();
  const auto entries = vectors.items().value();
  std::set<std::size_t> types;
  for (const json::Value& entry : entries) {
    const json::Record vector = entry.record("vector").value();
    const Bytes frame = hex(vector.get<std::string>("frame").value());
    const auto message = decode_frame(frame);
    // This must stop the test, because the lines below dereference the message.
    ASSERT_TRUE(message) << to_hex(frame) << ": " << error_of(message);
    // The expected message is parsed and written again by the same writer, so the spacing in the
    // file does not matter.
    EXPECT_EQ(to_json(*message), json::write(*vector.find("message")));
    EXPECT_EQ(encode_message(*message), frame);
    types.insert(message->index());
  }
  // The set holds the variant index of each decoded message. A new alternative in Message fails
  // here until the file has a vector for it.
  EXPECT_EQ(types.size(), std::variant_size_v<Message>);
}

TEST(Codec, ABadFrameIsRefusedForItsFirstFault) {
  // A header is a type byte and a little-endian length of four bytes, and it must be whole before
  // the type is judged: four bytes of type 0x00 are merely truncated. The type comes before the
  // length, and the length limit before missing payload: 01000001 is 16777217, one too many, while
  // 00000001 is 16777216, which is allowed and only lacks its bytes. Trailing bytes count both
  // after the payload and inside it.
  const std::pair<std::string, std::string> cases[] = {
      {"", "truncated frame"},
      {"00 000000", "truncated frame"},
      {"00 ffffffff", "unknown message type 0x00"},
      {"16 ffffffff", "unknown message type 0x16"},
      {"1f ffffffff", "unknown message type 0x1F"},
      {"28 ffffffff", "unknown message type 0x28"},
      {"0b 00000000", "unknown message type 0x0B"},
      {"27 01000001 00", "payload of 16777217 bytes is too large"},
      {"27 00000001 00", "truncated frame"},
      {"12 00000000 0000", "2 trailing bytes"},
      {"12 01000000 00", "1 trailing bytes"},
  };
  for (const auto& [frame, error] : cases)
    EXPECT_EQ(error_of(decode_frame(hex(frame))), error) << frame;
}

TEST(Codec, ABadPayloadIsRefusedForItsFirstFault) {
  const auto zeros = [](std::size_t bytes) { return std::string(2 * bytes, '0'); };
  // Floats are little-endian: these are 0x7fc00001 and, below, 0xff800000.
  const std::string nan = "0100c07f";
  const std::string minus_infinity = "000080ff";
  // Where a row has two faults, the earlier field wins: a role of 2 is reported and not the ff
  // behind it, which is named once the role is valid. Lists and strings start with a two-byte
  // count, so 0300 promises three bytes. The bytes eda080 would encode a surrogate, which UTF-8
  // forbids.
  const std::tuple<std::uint8_t, std::string, std::string> cases[] = {
      {1, zeros(20) + "02 ff", "invalid hello.role: 2"},
      {1, zeros(20) + "01 ff", "1 trailing bytes"},
      {1, zeros(15), "truncated frame"},
      {2, "0100" + zeros(14) + nan, "non-finite displayInfo.scale"},
      {2, "0100" + zeros(18), "truncated frame"},
      {2, "0100" + zeros(18) + "02", "invalid displayInfo.isMain: 2"},
      {2, "ffff" + zeros(19), "truncated frame"},
      {6, "0300 6162", "truncated frame"},
      {6, "0300 eda080", "invalid UTF-8"},
      {9, zeros(10) + "ff", "invalid hostInfo.sharesWallpaper: 255"},
      {9, zeros(11) + "02", "invalid hostInfo.os: 2"},
      {9, zeros(13), "1 trailing bytes"},
      {10, zeros(8), "truncated frame"},
      {16, zeros(16) + "0202", "invalid videoFrame.isKeyframe: 2"},
      {16, zeros(17) + "02", "invalid videoFrame.codec: 2"},
      {20, zeros(12) + "02", "invalid audioFrame.codec: 2"},
      {20, zeros(13) + "0200" + zeros(9), "truncated frame"},
      {21, "03", "invalid audioRoute: 3"},
      {32, nan + nan, "non-finite pointerMove.x"},
      {32, zeros(4) + minus_infinity, "non-finite pointerMove.y"},
      {33, "0300", "invalid pointerButton.button: 3"},
      {33, "0002", "invalid pointerButton.isDown: 2"},
      {34, zeros(4) + nan, "non-finite scroll.dy"},
      {34, zeros(8) + "05", "invalid scroll.phase: 5"},
      {34, zeros(9) + "04", "invalid scroll.momentumPhase: 4"},
      {35, zeros(2) + "02", "invalid key.isDown: 2"},
      {35, zeros(3) + "40", "invalid key.modifiers: 64"},
      {37, zeros(16) + nan, "non-finite pen.azimuth"},
      {37, zeros(20) + "04", "invalid pen.phase: 4"},
      {38, "0b", "invalid action: 11"},
  };
  for (const auto& [type, payload, error] : cases) {
    // The plus sign promotes the type to int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(error_of(decode_message(type, hex(payload))), error) << +type << ": " << payload;
  }
}

TEST(Codec, AMessageEncodesUpToEachLimitAndNoFurther) {
  // The largest value must come back unchanged from a round trip; the error returned is that of
  // one element more.
  const auto at_and_beyond = [](std::size_t limit, const auto& make) {
    const Message largest = make(limit);
    EXPECT_TRUE(decode_frame(encode_message(largest).value()) == largest);
    return error_of(encode_message(make(limit + 1)));
  };
  EXPECT_EQ(at_and_beyond(65535,
                          [](auto n) {
                            return Pair{std::string(n, 'x'), "id"};
                          }),
            "string of 65536 bytes is too long");
  // At 19 bytes a display, 65535 of them take about 1.2 MB, so the count gives out long before the
  // payload limit does.
  EXPECT_EQ(at_and_beyond(65535, [](auto n) { return DisplayList{std::vector<DisplayInfo>(n)}; }),
            "65536 elements are too many");
  EXPECT_EQ(at_and_beyond(65535,
                          [](auto n) {
                            return AudioFrame{.previous = {{1, Bytes(n)}}};
                          }),
            "invalid audioFrame.previous length 65536");
  // The other fields take 9 bytes, so the largest image fills the payload exactly and one byte
  // more makes 16777217.
  EXPECT_EQ(at_and_beyond(kMaxPayload - 9, [](auto n) { return Wallpaper{.data = Bytes(n)}; }),
            "payload of 16777217 bytes is too large");
}

TEST(Codec, PreviousAudioWithoutDataIsSentAsAbsent) {
  // The timestamp 5 is lost: both forms give the same bytes, so a decoder cannot tell them apart.
  EXPECT_EQ(encode_message(AudioFrame{.previous = {{5, {}}}}), encode_message(AudioFrame{}));
}

TEST(Codec, TheLogFormShowsFieldsButNeitherPayloadsNorTheToken) {
  EXPECT_EQ(describe(Pause{}), "Pause");
  EXPECT_EQ(
      describe(Scroll{{0.5, -2, ScrollPhase::Began}}),
      "Scroll { event: ScrollEvent { dx: 0.5, dy: -2, phase: Began, momentum_phase: None } }");
  EXPECT_EQ(describe(Wallpaper{1, 2, 65, Bytes(300)}),
            "Wallpaper { display_id: 1, revision: 2, format: 65, data: 300 bytes }");
  EXPECT_EQ(describe(AudioFrame{{7, 8, AudioCodec::AacEld}, Bytes(3), {{6, Bytes(2)}}}),
            "AudioFrame { header: AudioFrameHeader { sequence: 7, pts_micros: 8, codec: AacEld }, "
            "data: 3 bytes, previous: RedundantAudio { pts_micros: 6, data: 2 bytes } }");
  // In the raw string \n is a backslash and a letter: the line break is escaped, which keeps the
  // entry on one line.
  EXPECT_EQ(describe(Pair{"0123abcd", "a\nb"}),
            R"x(Pair { secret: "(hidden)", node_id: "a\nb" })x");
}

TEST(FrameParser, FindsTheSameMessagesWhereverTheStreamIsCut) {
  const Messages sent = {Pause{}, Text{"hello"}, Ping{1, 2}, Resume{}};
  Bytes stream;
  for (const Message& message : sent) append(stream, *encode_message(message));

  // Steps run from single bytes, which cut every header and payload, up to the whole stream at
  // once. Each step needs a fresh parser, as a parser keeps the unfinished rest between pushes.
  for (std::size_t step = 1; step <= stream.size(); ++step) {
    FrameParser parser;
    // An empty push is no error and yields no messages.
    Messages received = parser.push({}).value();
    for (std::size_t at = 0; at < stream.size(); at += step) {
      const auto more =
          parser.push(ByteView(stream).subspan(at, std::min(step, stream.size() - at)));
      received.insert(received.end(), more.value().begin(), more->end());
    }
    EXPECT_EQ(received, sent) << step;
  }
}

TEST(FrameParser, RefusesAFrameAboveItsLimitOnTheHeaderAlone) {
  // The string's two-byte length makes this payload exactly 4096 bytes, the parser's limit. The
  // header below announces 0x1001, or 4097, and is refused before any payload arrives.
  const Message largest = Text{std::string(4094, 'x')};
  FrameParser parser(4096);
  EXPECT_EQ(parser.push(*encode_message(largest)), Messages{largest});
  EXPECT_EQ(error_of(parser.push(hex("24 01100000"))), "payload of 4097 bytes is too large");
}

TEST(FrameParser, AnErrorDisplacesItsNeighboursAndStays) {
  const std::string pause = "12 00000000";
  for (const auto& [frame, error] : {std::pair{"28 00000000", "unknown message type 0x28"},
                                     std::pair{"26 01000000 0b", "invalid action: 11"}}) {
    FrameParser parser;
    // The valid frame ahead of the fault is lost with it, since a push returns either messages or
    // an error. The next push holds only a valid frame and still gets the old error.
    EXPECT_EQ(error_of(parser.push(hex(pause + frame + pause))), error);
    EXPECT_EQ(error_of(parser.push(hex(pause))), error);
  }
}

}  // namespace
}  // namespace velmorak::proto
