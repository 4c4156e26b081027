/*
 * Stands in for an H.264 Media Foundation transform: it takes pictures, checks how it is called
 * and gives out made-up or recorded access units. A picture goes from process_input() into inside_
 * and waits there until more than the script's lag are held or a drain comes; finish_pictures()
 * then encodes it into ready_, and process_output() hands it over. In hardware mode events grant
 * the caller its inputs and outputs, and two counters hold the grants that are left. The
 * EncoderDouble steers the transform and collects its calls and inputs, so it must outlive it.
 */
#include "host/capture/windows/doubles/encoder_double.h"

#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>

#include <algorithm>
#include <deque>

#include "host/encode/windows/media_buffer.h"

namespace velmorak::test {
namespace {

// These texts begin the entries in `calls`, and both `refuses` and the tests match on them: low
// latency switched on is recorded as "low latency 1".
std::string name_of(const GUID& property) {
  if (property == CODECAPI_AVEncCommonRateControlMode) return "rate control";
  if (property == CODECAPI_AVEncCommonMeanBitRate) return "bit rate";
  if (property == CODECAPI_AVLowLatencyMode) return "low latency";
  if (property == CODECAPI_AVEncMPVDefaultBPictureCount) return "B-frames";
  if (property == CODECAPI_AVEncMPVGOPSize) return "GOP";
  if (property == CODECAPI_AVEncVideoForceKeyFrame) return "key frame";
  return "unknown";
}

// A missing attribute reads as 0, which the checks below count as not set.
UINT32 number(IMFAttributes& attributes, const GUID& key) {
  UINT32 value = 0;
  attributes.GetUINT32(key, &value);
  return value;
}

// A hardware one is asynchronous, reads textures and brings its own output samples; a software one
// is none of these.
class Transform : public ComDouble {
 public:
  explicit Transform(EncoderDouble& script) : script_(script) {
    MFCreateAttributes(attributes_.put(), 0);
    using Self = IMFTransform;
    add<Self>()
        .on<&Self::GetAttributes>(
            [this](auto** out) { return attributes_->QueryInterface(IID_PPV_ARGS(out)); })
        .on<&Self::SetOutputType>(std::bind_front(&Transform::set_output_type, this))
        .on<&Self::SetInputType>(std::bind_front(&Transform::set_input_type, this))
        .on<&Self::GetOutputStreamInfo>(std::bind_front(&Transform::get_stream_info, this))
        .on<&Self::GetOutputCurrentType>([this](DWORD, auto** out) { return get_type(out); })
        .on<&Self::GetOutputAvailableType>(
            [this](DWORD, DWORD, auto** out) { return get_type(out); })
        .on<&Self::ProcessMessage>(std::bind_front(&Transform::process_message, this))
        .on<&Self::ProcessInput>(std::bind_front(&Transform::process_input, this))
        .on<&Self::ProcessOutput>(std::bind_front(&Transform::process_output, this));
    add({IID_ICodecAPI}).on<&ICodecAPI::SetValue>(std::bind_front(&Transform::set_value, this));
    if (hardware_) become_asynchronous();
  }

 private:
  struct Output {
    Bytes data;
    LONGLONG time;
    bool keyframe;
  };

  // A picture that it has taken and not read yet.
  struct Held {
    ComPtr<IMFSample> sample;
    EncoderDouble::Input input;
  };

  // The transform keeps a reference to itself in running_, so it outlives the caller's last
  // release. Only Shutdown breaks that cycle, and a caller that leaves it out fails
  // PcDouble::require_all_released().
  void become_asynchronous() {
    MFCreateEventQueue(events_.put());
    add<IMFMediaEventGenerator>().on<&IMFMediaEventGenerator::GetEvent>(
        [this](DWORD flags, auto** out) {
          require(flags == MF_EVENT_FLAG_NO_WAIT, "nothing blocks inside Media Foundation");
          return events_->GetEvent(MF_EVENT_FLAG_NO_WAIT, out);
        });
    add<IMFShutdown>().on<&IMFShutdown::Shutdown>([this] {
      running_.reset();
      return events_->Shutdown();
    });
    give(running_.put());
  }

  // Records a call, and says what it comes to.
  HRESULT note(std::string call) {
    if (!require(!hardware_ || number(*attributes_, MF_TRANSFORM_ASYNC_UNLOCK),
                 "an asynchronous transform is unlocked before any use")) {
      return MF_E_TRANSFORM_ASYNC_LOCKED;
    }
    // Refusals match by prefix: "bit rate 9" refuses "bit rate 9000000" but not "bit rate
    // 12000000". A refused call is recorded as well, so that a test can see what was tried.
    const auto refused = [&](const std::string& start) { return call.starts_with(start); };
    const HRESULT outcome = std::ranges::any_of(script_.refuses, refused) ? E_INVALIDARG : S_OK;
    script_.calls.push_back(std::move(call));
    return outcome;
  }

  void announce(MediaEventType event) {
    // Once silent, it leaves the counters alone too, so a caller that goes on without an event
    // fails the checks in process_input() and process_output().
    if (!hardware_ || script_.inputs.size() >= script_.silent_after) return;
    events_->QueueEventParamVar(event, GUID_NULL, S_OK, nullptr);
    if (event == METransformNeedInput) ++inputs_asked_for_;
    if (event == METransformHaveOutput) ++outputs_announced_;
  }

  HRESULT set_value(const GUID* property, VARIANT* value) {
    const bool is_flag = *property == CODECAPI_AVLowLatencyMode;
    require(value->vt == (is_flag ? VT_BOOL : VT_UI4), "a property has its documented type");
    const ULONG wanted = is_flag ? value->boolVal == VARIANT_TRUE : value->ulVal;
    const HRESULT outcome = note(fmt::format("{} {}", name_of(*property), wanted));
    // Stays set until the next input takes it, so the request must come before the picture that it
    // is meant for.
    if (SUCCEEDED(outcome) && *property == CODECAPI_AVEncVideoForceKeyFrame) forced_ = true;
    return outcome;
  }

  static host::Size check_type(IMFMediaType& type, const GUID& wanted) {
    GUID subtype{};
    UINT64 size = 0, rate = 0;
    type.GetGUID(MF_MT_SUBTYPE, &subtype);
    type.GetUINT64(MF_MT_FRAME_SIZE, &size);
    type.GetUINT64(MF_MT_FRAME_RATE, &rate);
    require(subtype == wanted && rate != 0 && number(type, MF_MT_INTERLACE_MODE) != 0,
            "a type has its format, frame rate and interlace mode");
    require(number(type, MF_MT_YUV_MATRIX) == MFVideoTransferMatrix_BT709 &&
                number(type, MF_MT_VIDEO_NOMINAL_RANGE) == MFNominalRange_16_235,
            "a type has the video processor's colours");
    // The attribute packs the width into the upper 32 bits and the height into the lower ones:
    // 320x180 is stored as 320 << 32 | 180.
    return {static_cast<UINT32>(size >> 32), static_cast<UINT32>(size)};
  }

  HRESULT set_output_type(DWORD, IMFMediaType* type, DWORD) {
    size_ = check_type(*type, MFVideoFormat_H264);
    require(number(*type, MF_MT_AVG_BITRATE) != 0, "the output type has a bit rate");
    require(!hardware_ || has_device_, "the device comes before the types");
    const HRESULT outcome = note(fmt::format(
        "output type {} {}x{}", number(*type, MF_MT_MPEG2_PROFILE), size_.width, size_.height));
    if (FAILED(outcome)) return outcome;

    // The count makes a made-up header tell which type it belongs to: 0 for the first, 1 for the
    // one set after a renegotiation.
    const Bytes header = script_.recording.empty() ? EncoderDouble::made_up_header(renegotiations_)
                                                   : script_.recorded_header;
    output_type_ = ComPtr<IMFMediaType>::share(type);
    // The attempt that met the stream change used up the event of an output that is still in
    // ready_. It is announced again, or the caller could never fetch it.
    if (std::exchange(awaits_type_, false)) announce(METransformHaveOutput);
    return output_type_->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), header.size());
  }

  HRESULT set_input_type(DWORD, IMFMediaType* type, DWORD) {
    if (!require(!!output_type_, "the output type comes before the input type")) {
      return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    require(check_type(*type, MFVideoFormat_NV12) == size_, "both types have one size");
    return note("input type");
  }

  HRESULT get_type(IMFMediaType** out) { return output_type_->QueryInterface(IID_PPV_ARGS(out)); }

  // Asks for nothing in particular at first and for 3 MiB after a renegotiation, so a caller that
  // keeps its old buffer size is caught in write().
  DWORD output_size() const { return renegotiations_ == 0 ? 0 : 3 << 20; }

  HRESULT get_stream_info(DWORD, MFT_OUTPUT_STREAM_INFO* info) {
    *info = {.dwFlags = hardware_ ? DWORD{MFT_OUTPUT_STREAM_PROVIDES_SAMPLES} : 0,
             .cbSize = output_size()};
    return S_OK;
  }

  HRESULT process_message(MFT_MESSAGE_TYPE message, ULONG_PTR parameter) {
    switch (message) {
      case MFT_MESSAGE_SET_D3D_MANAGER:
        return take_device(*reinterpret_cast<IMFDXGIDeviceManager*>(parameter));
      case MFT_MESSAGE_NOTIFY_BEGIN_STREAMING:
        return note("begin streaming");
      case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
        announce(METransformNeedInput);
        return note("start of stream");
      case MFT_MESSAGE_COMMAND_DRAIN:
        // All held pictures are finished, and their outputs announced, before the drain is
        // reported complete. This happens even if the script refuses the drain, because note()
        // comes last.
        finish_pictures(0);
        // Grants from before the drain lapse. A hardware transform takes input again only after a
        // new start of stream, which announces the next one.
        inputs_asked_for_ = 0;
        announce(METransformDrainComplete);
        return note("drain");
      default:
        return E_NOTIMPL;
    }
  }

  HRESULT take_device(IMFDXGIDeviceManager& manager) {
    HANDLE device = nullptr;
    has_device_ = require(hardware_ && SUCCEEDED(manager.OpenDeviceHandle(&device)),
                          "a hardware transform gets a manager that has a device");
    manager.CloseDeviceHandle(device);
    return note("device");
  }

  // Finds the image's number by the route that the kind of transform would use: the first byte of
  // the pixels in system memory for software, the mark on the texture for hardware.
  ImageNumber read_image(IMFSample& sample) {
    ComPtr<IMFMediaBuffer> buffer;
    sample.GetBufferByIndex(0, buffer.put());
    DWORD length = 0;
    buffer->GetCurrentLength(&length);
    require(length != 0, "an input buffer has its length set");
    if (!hardware_) {
      const Bytes pixels = host::read_sample(sample).value();
      // The expected pixels are built with a pitch equal to the width, so padding or a row in the
      // wrong place makes the comparison fail.
      require(pixels == nv12_pixels(pixels.at(0), size_, size_.width), "rows come without padding");
      return pixels[0];
    }
    ComPtr<ID3D11Texture2D> texture;
    buffer.as<IMFDXGIBuffer>().value()->GetResource(IID_PPV_ARGS(texture.put()));
    require(size_of(texture.get()) == size_, "a picture has the size of the input type");
    return image_in(texture.get());
  }

  HRESULT process_input(DWORD, IMFSample* sample, DWORD) {
    // For hardware, each METransformNeedInput pays for one input. Software has no events and takes
    // input only once its finished outputs have been fetched.
    const bool has_room = hardware_ ? inputs_asked_for_-- > 0 : ready_.empty();
    if (!require(has_room, "input comes only when the transform has room"))
      return MF_E_NOTACCEPTING;
    if (const HRESULT outcome = note("input"); FAILED(outcome)) return outcome;

    // The image is read here for the record and again in finish_pictures() for the encoding. If
    // the caller draws over a texture that is still held, the output shows the later number while
    // `inputs` keeps the first.
    EncoderDouble::Input input{.image = read_image(*sample),
                               .forced = std::exchange(forced_, false)};
    input.discontinuity = number(*sample, MFSampleExtension_Discontinuity);
    LONGLONG duration = 0;
    require(SUCCEEDED(sample->GetSampleTime(&input.time)) &&
                SUCCEEDED(sample->GetSampleDuration(&duration)) && duration > 0,
            "an input has a time and a duration");
    inside_.push_back({ComPtr<IMFSample>::share(sample), input});
    // With a lag of 1, the first picture stays inside and the second pushes it out.
    finish_pictures(script_.lag);
    // The picture is counted between the two announcements. With silent_after = 1, the first
    // picture's output is still announced, as the count is 0 then, but the request for a second
    // input is not.
    script_.inputs.push_back(input);
    announce(METransformNeedInput);
    return S_OK;
  }

  // Like many encoders, it starts with a delimiter and leaves the header out.
  Output encode(const EncoderDouble::Input& input) {
    // Three recorded units are given out as 0, 1, 2, 0, and a forced key frame goes back to 0
    // early. With no recording, size() - 1 wraps round to the largest value, so only a forced
    // picture becomes a key frame. An unforced first picture is a delta, since the index moves on
    // from 0 to 1.
    if (input.forced || in_group_ == script_.recording.size() - 1) {
      in_group_ = 0;
    } else {
      ++in_group_;
    }
    const bool keyframe = in_group_ == 0;
    Bytes data{0, 0, 1, 0x09, 0xF0};
    append(data, script_.recording.empty() ? EncoderDouble::made_up_slice(input.image, keyframe)
                                           : script_.recording[in_group_]);
    return {data, input.time, keyframe};
  }

  // The picture is read only now, as an asynchronous transform may do.
  void finish_pictures(std::size_t keep) {
    for (; inside_.size() > keep; inside_.pop_front()) {
      EncoderDouble::Input input = inside_.front().input;
      input.image = read_image(*inside_.front().sample);
      ready_.push_back(encode(input));
      announce(METransformHaveOutput);
    }
  }

  HRESULT process_output(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* out, DWORD*) {
    // Each attempt uses up one METransformHaveOutput, including the one that ends in a stream
    // change. A hardware transform wants pSample null and fills it in itself; a software one wants
    // the caller's sample there.
    if (!require(!hardware_ || outputs_announced_-- > 0,
                 "an output is taken only after its event") ||
        !require(!awaits_type_, "a changed stream gets its type first") ||
        !require(hardware_ == !out->pSample, "the sample comes from whom the stream info says")) {
      return E_UNEXPECTED;
    }
    if (ready_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;

    // Every attempt that gets this far returns an event collection, and the caller owns it. It
    // counts as a living double, so one that is not released shows up in require_all_released().
    auto* events = new ComDouble;
    events->add<IMFCollection>();
    events->give(&out->pEvents);
    // With renegotiates_at = 1, the first attempt passes at count 0 and the second stops at count
    // 1. Its output stays at the front of ready_ and the count is now 2, so the attempt after the
    // new type delivers it.
    if (outputs_given_++ == script_.renegotiates_at) {
      ++renegotiations_;
      awaits_type_ = true;
      return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    // 4 MiB covers the 3 MiB that output_size() may ask for, so write() accepts its own sample.
    if (hardware_) {
      host::create_sample(*host::create_memory_buffer(4 << 20).value())
          .value()
          ->QueryInterface(IID_PPV_ARGS(&out->pSample));
    }
    write(ready_.front(), *out->pSample);
    ready_.pop_front();
    return S_OK;
  }

  void write(const Output& output, IMFSample& sample) const {
    ComPtr<IMFMediaBuffer> buffer;
    sample.GetBufferByIndex(0, buffer.put());
    DWORD capacity = 0;
    buffer->GetMaxLength(&capacity);
    if (!require(capacity >= std::max<DWORD>(output_size(), output.data.size()),
                 "an output buffer is as large as the stream info says")) {
      return;
    }
    buffer->SetCurrentLength(output.data.size());
    std::ranges::copy(output.data, host::BufferLock::lock(*buffer)->bytes().begin());
    // Unmarked outputs leave here with their data only, so the caller has to work out the time and
    // the key frame by itself.
    if (!script_.marks_outputs) return;
    sample.SetSampleTime(output.time);
    sample.SetUINT32(MFSampleExtension_CleanPoint, output.keyframe);
  }

  EncoderDouble& script_;
  // Initialised from script_, which must therefore stay declared before it.
  const bool hardware_ = script_.kind == EncoderDouble::Kind::Hardware;
  ComPtr<IMFAttributes> attributes_;
  ComPtr<IMFMediaEventQueue> events_;
  ComPtr<IMFTransform> running_;  // Stands for the references that its own threads would hold.
  ComPtr<IMFMediaType> output_type_;
  host::Size size_;
  bool has_device_ = false;
  // True from a stream change until the next output type is set; no output can be fetched in
  // between.
  bool awaits_type_ = false;
  bool forced_ = false;
  // Announced inputs that the caller has not used yet; the next field is the same for outputs.
  // Both matter for hardware only.
  int inputs_asked_for_ = 0;
  int outputs_announced_ = 0;
  std::size_t outputs_given_ = 0;
  std::size_t in_group_ = 0;
  std::uint8_t renegotiations_ = 0;
  std::deque<Held> inside_;
  std::deque<Output> ready_;
};

}  // namespace

HRESULT EncoderDouble::create_transform(const IID& id, void** out) {
  // This name is looked up whole, unlike the prefixes in note(), and nothing is added to `calls`.
  if (refuses.contains("creation")) return E_OUTOFMEMORY;
  return (new Transform(*this))->query(id, out);
}

// Two units, each behind a four-byte start code. Only the byte after 0x67 varies, so
// made_up_header(0) and made_up_header(1) differ in that one place.
Bytes EncoderDouble::made_up_header(std::uint8_t renegotiations) {
  return {0, 0, 0, 1, 0x67, renegotiations, 0x80, 0, 0, 0, 1, 0x68, 0x80};
}

// The low five bits of the byte after the start code give the unit's type: 5 for a key frame
// (0x65), 1 for any other slice (0x41). The image's number has to stay last, because the tests
// read it from the end of the output.
Bytes EncoderDouble::made_up_slice(ImageNumber image, bool keyframe) {
  return {0, 0, 0, 1, static_cast<std::uint8_t>(keyframe ? 0x65 : 0x41), image};
}

}  // namespace velmorak::test
