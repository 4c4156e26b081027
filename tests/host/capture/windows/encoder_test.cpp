/*
 * Drives the program's Windows encoder through a whole path, from a presented desktop image over
 * capture and conversion to the encoded output, against the doubles in pc_. A test scripts a
 * transform, calls start(), then feeds images and compares short texts such as "delta 3". The
 * first group covers the choice of an encoder and the fallback to software; the EitherEncoder
 * tests run once for each kind of transform.
 */
#include "host/capture/screen.h"
#include "host/capture/windows/pc_test.h"

#include <span>

namespace velmorak::host {
namespace {

using test::EncoderDouble;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr std::string_view kSoftware = "Microsoft H.264 software encoder";
// 0x80004005 is E_FAIL.
constexpr std::string_view kStopped = "the H.264 encoder stopped answering (0x80004005)";

class WindowsEncoder : public PcTest {
 protected:
  // The encoder and the screen let go of their objects before the base class takes its turn. The
  // variable belongs to the whole process and would otherwise steer the tests that follow.
  void TearDown() override {
    encoder_.reset();
    screen_.reset();
    SetEnvironmentVariableW(L"VELMORAK_ENCODER", nullptr);
    PcTest::TearDown();
  }

  // Drops the old encoder and screen first, so a test can start again with another script. The
  // converter is built for encoder_->size(), which may be smaller than the size asked for.
  VideoResult<> start(Size size = {320, 180}) {
    encoder_.reset();
    screen_.reset();
    screen_ = open_screen().value();
    const Size captured = screen_->duplicate().value();
    ASSIGN_OR_RETURN(encoder_, screen_->create_encoder(size, 15'000'000));
    return screen_->build_converter(captured, encoder_->size());
  }

  // Such as "key 2": which image an output shows, whose time it must also carry.
  static std::string text(const EncodedOutput& output) {
    // The last byte of a made-up slice is its image's number, and feed() gives image n the time n
    // * 10 ms. A time paired with the wrong picture is therefore noticed here.
    EXPECT_EQ(output.time, output.data.back() * 10ms);
    return fmt::format("{} {}", output.keyframe ? "key" : "delta", output.data.back());
  }

  // Encodes the desktop's next image; the first is number 2.
  std::string feed(bool force_keyframe = false) {
    const test::ImageNumber image = pc_.desktop.present();
    EXPECT_TRUE(screen_->acquire(0ms).value().new_image);
    const auto fed =
        encoder_->encode_frame(*screen_->convert().value(), image * 10ms, force_keyframe);
    if (!fed) return fed.error().text;
    // The encoder may take a picture without having an output yet, which is no error.
    return *fed ? text(**fed) : "nothing";
  }

  std::vector<std::string> drain() {
    const auto drained = encoder_->drain_pending();
    if (!drained) return {drained.error().text};
    std::vector<std::string> texts;
    for (const EncodedOutput& output : *drained) texts.push_back(text(output));
    return texts;
  }

  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Encoder> encoder_;
};

TEST_F(WindowsEncoder, TakesTheFirstEncoderOfTheDisplaysCardAndSetsItUpInOrder) {
  ASSERT_TRUE(start({2560, 1440}));
  // The vendors on offer are VEN_8086, ven_10de and VEN_10DE, and the display's card is VEN_10DE.
  // The second one wins, so the comparison ignores case and the first match counts.
  EXPECT_EQ(encoder_->name(), "Encoder 2");
  EXPECT_THAT(pc_.hardware.calls,
              ElementsAre("device", "rate control 4", "bit rate 15000000", "low latency 1",
                          "B-frames 0", "GOP 120", "output type 100 2560x1440", "input type",
                          "begin streaming", "start of stream"));
  EXPECT_THAT(log_.text(), Not(HasSubstr("WARN")));
}

TEST_F(WindowsEncoder, OnTheCardPicturesTakeTurnsInTexturesThatTheCardHasReadAndNeverLeaveIt) {
  // As many as may be inside it, since it reads each only when it comes to it.
  pc_.hardware.lag = 7;
  ASSERT_TRUE(start());
  EXPECT_EQ(feed(true), "nothing");
  for (int image = 3; image < 9; ++image) EXPECT_EQ(feed(), "nothing");
  // Images 2 to 8 fill the lag of 7, and image 9 pushes out image 2. A texture reused too early
  // would show a later number here.
  EXPECT_EQ(feed(), "key 2");
  for (int image = 3; image < 12; ++image) EXPECT_EQ(feed(), fmt::format("delta {}", image));

  const auto& made = pc_.device.textures;
  // The first texture is no conversion target; the other nine form the ring. The feeds add up to 1
  // + 6 + 1 + 9 = 17 conversions, so the ring goes round almost twice.
  ASSERT_EQ(made.size(), 10u);
  const auto ring = std::span(made).subspan(1);
  std::vector<ID3D11Resource*> expected;
  for (int turn = 0; turn < 17; ++turn) expected.push_back(ring[turn % ring.size()].get());
  EXPECT_EQ(pc_.device.conversion_targets, expected);
  EXPECT_EQ(pc_.device.read_backs, 0);
  EXPECT_TRUE(encoder_->holds_frames());
}

TEST_F(WindowsEncoder, MakesDoWithWhatARefusingEncoderAccepts) {
  pc_.hardware.refuses = {"rate control 4", "GOP", "output type 100", "bit rate 9"};
  ASSERT_TRUE(start());
  EXPECT_THAT(pc_.hardware.calls,
              testing::IsSupersetOf({"rate control 0", "output type 77 320x180"}));
  EXPECT_EQ(log_.count("encoder: low-delay VBR: ") + log_.count("encoder: GOP size: ") +
                log_.count("; trying Main"),
            3);

  EXPECT_EQ(encoder_->set_bitrate(12'000'000), (BitrateSetting{12'000'000, true}));
  EXPECT_EQ(encoder_->set_bitrate(9'000'000), (BitrateSetting{12'000'000, false}));
  // The script would accept 5000000, yet the last recorded call is still the one for 9000000:
  // after one refusal the encoder doesn't try again.
  EXPECT_EQ(encoder_->set_bitrate(5'000'000), (BitrateSetting{12'000'000, false}));
  EXPECT_EQ(pc_.hardware.calls.back(), "bit rate 9000000");
  EXPECT_EQ(log_.count("can't change its bit rate mid-stream, keeps 12000000: "), 1);
  EXPECT_EQ(feed(true), "key 2");
}

TEST_F(WindowsEncoder, AnyFailureOfTheCardsEncoderLeadsToTheSmallerSoftwareOne) {
  // Each entry is the start of a recorded call, except "creation", which makes the class factory
  // fail.
  for (const char* step : {"creation", "device", "output type", "input type", "begin", "start"}) {
    pc_.hardware.refuses = {step};
    ASSERT_TRUE(start({2560, 1080})) << step;
    EXPECT_EQ(encoder_->name(), kSoftware) << step;
    // The software encoder gets at most 1920 columns here, and the height follows: 1080 * 1920 /
    // 2560 = 810.
    EXPECT_EQ(encoder_->size(), (Size{1920, 810}));
  }
  EXPECT_EQ(log_.count("no hardware H.264 encoder, using Microsoft's software one: "), 6);

  pc_.encoder_vendors.clear();
  ASSERT_TRUE(start());
  EXPECT_THAT(log_.text(), HasSubstr("for this GPU (VEN_10DE); found [] (0x80004005)"));

  // Neither vendor fits the card, so the search fails, and the software encoder refuses too. Its
  // E_INVALIDARG (0x80070057) is what start() reports, while the log lists the encoders found,
  // with the quotes in a vendor's name escaped.
  pc_.encoder_vendors = {L"VEN_8086", L"\"odd\""};
  pc_.software.refuses = {"output type"};
  EXPECT_THAT(start().error().text, EndsWith("(0x80070057)"));
  EXPECT_THAT(
      log_.text(),
      HasSubstr(
          R"-(for this GPU (VEN_10DE); found ["Encoder 1 (VEN_8086)", "Encoder 2 (\"odd\")"] (0x80004005))-"));
}

TEST_F(WindowsEncoder, TheEnvironmentCanAskForSoftwareAndNothingElse) {
  SetEnvironmentVariableW(L"VELMORAK_ENCODER", L"SoftWare");
  ASSERT_TRUE(start());
  EXPECT_EQ(encoder_->name(), kSoftware);
  EXPECT_THAT(log_.text(), Not(HasSubstr("WARN")));

  // Case doesn't matter, but the trailing space does: the value is ignored with a warning.
  SetEnvironmentVariableW(L"VELMORAK_ENCODER", L"software ");
  ASSERT_TRUE(start());
  EXPECT_EQ(encoder_->name(), "Encoder 2");
  EXPECT_THAT(log_.text(), HasSubstr("VELMORAK_ENCODER is not software; ignoring it"));
}

TEST_F(WindowsEncoder, SoftwareTakesOverTheFrameThatTheCardFailsToStartWith) {
  // Not even the first request for input is sent.
  pc_.hardware.silent_after = 0;
  ASSERT_TRUE(start({2560, 1440}));
  // The rate is set while the hardware encoder is still in use, and the software one must take it
  // over. The size stays 2560x1440 as well, because start() has already built the converter for
  // it.
  encoder_->set_bitrate(8'000'000);
  EXPECT_EQ(feed(true), "key 2");
  EXPECT_EQ(feed(), "delta 3");
  EXPECT_THAT(pc_.software.calls,
              testing::IsSupersetOf({"bit rate 8000000", "output type 100 2560x1440"}));
  EXPECT_THAT(log_.text(),
              HasSubstr(fmt::format("failed on its first frame, using Microsoft's software one: {}",
                                    kStopped)));
}

TEST_F(WindowsEncoder, SoftwareAlsoTakesOverWhenTheFirstOutputIsLateAndFails) {
  pc_.hardware.lag = 1;
  // The first picture is still inside when the drain fails, so the software encoder has to encode
  // it again. With a lag of 1 it must be drained in its turn.
  pc_.hardware.refuses = {"drain"};
  for (const std::size_t lag : {0, 1}) {
    pc_.software.lag = lag;
    ASSERT_TRUE(start());
    EXPECT_EQ(feed(true), "nothing");
    EXPECT_THAT(drain(), ElementsAre(testing::StartsWith("key ")));
    EXPECT_EQ(encoder_->name(), kSoftware);
    EXPECT_FALSE(encoder_->holds_frames());
  }
}

TEST_F(WindowsEncoder, ACardThatFallsSilentLaterFailsInTime) {
  // The first picture comes out, but no second input is requested. Software steps in only before
  // the first output, so this failure reaches the caller.
  pc_.hardware.silent_after = 1;
  ASSERT_TRUE(start());
  EXPECT_EQ(feed(true), "key 2");
  EXPECT_EQ(feed(), kStopped);
  EXPECT_THAT(drain(), ElementsAre(kStopped));
  EXPECT_THAT(pc_.software.calls, IsEmpty());
}

// What holds for both kinds of transform.
class EitherEncoder : public WindowsEncoder, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    // With no hardware encoder on offer, the program falls back to the software one.
    if (&transform_ == &pc_.software) pc_.encoder_vendors.clear();
  }

  EncoderDouble& transform_ = GetParam() == "Hardware" ? pc_.hardware : pc_.software;
};

INSTANTIATE_TEST_SUITE_P(, EitherEncoder, testing::Values("Hardware", "Software"),
                         [](const auto& kind) { return kind.param; });

TEST_P(EitherEncoder, ALaggingOneGivesUpItsLastPictureToADrainAndGoesOn) {
  transform_.lag = 1;
  ASSERT_TRUE(start());
  EXPECT_EQ(feed(true), "nothing");
  EXPECT_EQ(feed(), "key 2");
  EXPECT_TRUE(encoder_->holds_frames());
  EXPECT_THAT(drain(), ElementsAre("delta 3"));
  EXPECT_FALSE(encoder_->holds_frames());
  EXPECT_EQ(feed(), "nothing");
  EXPECT_EQ(feed(), "delta 4");

  using Input = EncoderDouble::Input;
  // Times are in units of 100 ns, so image 2 at 20 ms has 200,000. The first picture after the
  // drain is marked as a discontinuity but needs no key frame.
  EXPECT_THAT(transform_.inputs,
              ElementsAre(Input{2, 200'000, true, false}, Input{3, 300'000, false, false},
                          Input{4, 400'000, false, true}, Input{5, 500'000, false, false}));
}

TEST_P(EitherEncoder, OneThatSwallowsEightPicturesCountsAsStuck) {
  ASSERT_TRUE(start());
  EXPECT_EQ(feed(true), "key 2");
  // Set after the first output, so that the stall comes in mid-stream. Eight pictures in a row may
  // go in without an output; the ninth reports the encoder as stuck.
  transform_.lag = 100;
  for (int picture = 0; picture < 8; ++picture) EXPECT_EQ(feed(), "nothing");
  EXPECT_EQ(feed(), kStopped);
}

TEST_P(EitherEncoder, ARenegotiationLosesNoPictureAndRenewsTheHeader) {
  // The second output meets the stream change and must still arrive, with the header that belongs
  // to the new type.
  transform_.renegotiates_at = 1;
  ASSERT_TRUE(start());
  EXPECT_EQ(feed(true), "key 2");
  EXPECT_EQ(to_bytes(encoder_->sequence_header()), EncoderDouble::made_up_header(0));
  EXPECT_EQ(feed(true), "key 3");
  EXPECT_EQ(to_bytes(encoder_->sequence_header()), EncoderDouble::made_up_header(1));
  EXPECT_EQ(log_.count("encoder renegotiated its output type"), 1);
}

TEST_P(EitherEncoder, UnmarkedOutputsAreKnownByTheirOrderAndTheirSlices) {
  // Without marks, the times must come from the order of the inputs and the key frame from the
  // slice's type; text() checks the times.
  transform_.marks_outputs = false;
  transform_.lag = 2;
  ASSERT_TRUE(start());
  EXPECT_EQ(feed(true), "nothing");
  EXPECT_EQ(feed(), "nothing");
  EXPECT_THAT(drain(), ElementsAre("key 2", "delta 3"));
}

}  // namespace
}  // namespace velmorak::host
