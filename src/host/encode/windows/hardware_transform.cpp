#include "host/encode/windows/hardware_transform.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>

#include <utility>

#include "host/encode/windows/hardware_search.h"
#include "host/encode/windows/transform_settings.h"
#include "os/windows/handle.h"

namespace velmorak::host {
namespace {

// A transform that already asks for the next picture may need that one to finish this one.
constexpr Duration kOutputWait = 33ms;

// The pause between two looks for an event. An ordinary sleep lasts a millisecond or no time at
// all; Windows has had timers that do better since version 1803.
class PollPause {
 public:
  void sleep() const {
    constexpr SampleTime kPause = 200us;
    const LARGE_INTEGER relative{.QuadPart = -kPause.count()};
    if (timer_ && SetWaitableTimer(timer_.get(), &relative, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(timer_.get(), INFINITE);
    } else {
      Sleep(1);
    }
  }

 private:
  static constexpr DWORD kHighResolution = 2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

  os::Handle timer_{CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS)};
};

WinResult<ComPtr<IMFDXGIDeviceManager>> create_device_manager(ID3D11Device& device) {
  UINT reset_token = 0;
  ASSIGN_OR_RETURN(auto manager,
                   obtain<IMFDXGIDeviceManager>("no DXGI device manager", [&](auto out) {
                     return MFCreateDXGIDeviceManager(&reset_token, out);
                   }));
  RETURN_IF_ERROR(check(manager->ResetDevice(&device, reset_token)));
  return manager;
}

// An asynchronous transform that reads its pictures in video memory. It must be given a picture
// only for each request of its own, and asked for an output only for each that it has announced.
class HardwareTransform final : public Transform {
 public:
  HardwareTransform(ComPtr<IMFTransform> transform, HardwareEncoder encoder, Size size)
      : Transform(std::move(transform), std::move(encoder.name), size),
        activation_(std::move(encoder.activation)) {}

  // Its threads and its event queue refer to it, so a release alone would leave it running, with
  // one of the few encoding sessions that a card has.
  ~HardwareTransform() override {
    if (const auto shutdown = transform().as<IMFShutdown>()) (*shutdown)->Shutdown();
    activation_->ShutdownObject();
  }

  WinResult<> attach(ID3D11Device& device) {
    RETURN_IF_ERROR(set_transform_flag(*transform(), MF_TRANSFORM_ASYNC_UNLOCK));
    ASSIGN_OR_RETURN(device_manager_, create_device_manager(device));
    RETURN_IF_ERROR(check(transform()->ProcessMessage(
        MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(device_manager_.get()))));
    ASSIGN_OR_RETURN(events_, transform().as<IMFMediaEventGenerator>());
    return {};
  }

 private:
  WinResult<ComPtr<IMFMediaBuffer>> wrap_picture(const Picture& picture) override {
    ASSIGN_OR_RETURN(auto buffer, obtain<IMFMediaBuffer>("no media buffer", [&](auto out) {
                       return MFCreateDXGISurfaceBuffer(__uuidof(ID3D11Texture2D),
                                                        picture.texture.get(), 0, FALSE, out);
                     }));
    ASSIGN_OR_RETURN(const auto surface, buffer.as<IMF2DBuffer>());
    DWORD length = 0;
    RETURN_IF_ERROR(check(surface->GetContiguousLength(&length)));
    RETURN_IF_ERROR(check(buffer->SetCurrentLength(length)));
    return buffer;
  }

  WinResult<> wait_for_room(Instant deadline) override {
    RETURN_IF_ERROR(handle_events_until(deadline, [&] { return need_input_ > 0; }));
    --need_input_;
    return {};
  }

  WinResult<> wait_for_output(Instant deadline) override {
    const Instant patience_ends = Clock::now() + kOutputWait;
    return handle_events_until(deadline, [&] {
      return has_output() || (need_input_ > 0 && Clock::now() >= patience_ends);
    });
  }

  WinResult<> finish_drain(Instant deadline) override {
    drained_ = false;
    RETURN_IF_ERROR(handle_events_until(deadline, [&] { return drained_; }));
    return check(transform()->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0));
  }

  // Ends only when no event is left, so that no output that is ready stays behind.
  WinResult<> handle_events_until(Instant deadline, auto condition) {
    for (;;) {
      // Read first, so that a thread that was held up still sees the events that came meanwhile.
      const bool late = Clock::now() >= deadline;
      RETURN_IF_ERROR(handle_waiting_events());
      if (condition()) return {};
      if (late) return stopped_answering();
      pause_.sleep();
    }
  }

  WinResult<> handle_waiting_events() {
    // The bound is for a transform that never stops talking.
    constexpr int kMostEventsAtOnce = 64;
    for (int handled = 0; handled < kMostEventsAtOnce; ++handled) {
      ComPtr<IMFMediaEvent> event;
      const HRESULT got = events_->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.put());
      if (got == MF_E_NO_EVENTS_AVAILABLE) break;
      RETURN_IF_ERROR(check(got));
      if (!event) return win_fail("no encoder event");
      RETURN_IF_ERROR(handle(*event));
    }
    return {};
  }

  WinResult<> handle(IMFMediaEvent& event) {
    HRESULT status = S_OK;
    RETURN_IF_ERROR(check(event.GetStatus(&status)));
    RETURN_IF_ERROR(check(status));
    MediaEventType type = MEUnknown;
    RETURN_IF_ERROR(check(event.GetType(&type)));

    if (type == METransformHaveOutput) return drain_output();
    if (type == METransformNeedInput) ++need_input_;
    if (type == METransformDrainComplete) {
      drained_ = true;
      // That voids the open requests. New ones come when the stream starts again.
      need_input_ = 0;
    }
    return {};
  }

  ComPtr<IMFActivate> activation_;
  ComPtr<IMFDXGIDeviceManager> device_manager_;
  ComPtr<IMFMediaEventGenerator> events_;
  PollPause pause_;
  unsigned need_input_ = 0;  // Requests that no picture has answered yet.
  bool drained_ = false;
};

}  // namespace

WinResult<std::unique_ptr<Transform>> create_hardware_transform(ID3D11Device& device,
                                                                std::uint32_t vendor_id, Size size,
                                                                Bitrate bitrate) {
  ASSIGN_OR_RETURN(HardwareEncoder encoder, find_hardware_encoder(vendor_id));
  ASSIGN_OR_RETURN(auto transform, obtain<IMFTransform>("no hardware encoder", [&](auto out) {
                     return encoder.activation->ActivateObject(IID_PPV_ARGS(out));
                   }));
  auto hardware =
      std::make_unique<HardwareTransform>(std::move(transform), std::move(encoder), size);
  RETURN_IF_ERROR(hardware->attach(device));
  RETURN_IF_ERROR(hardware->configure(bitrate));
  return hardware;
}

}  // namespace velmorak::host
