/*
 * Puts the doubles in the place of the system's entry points for as long as a PcDouble lives. The
 * constructor registers a class factory for each of the two encoders and then publishes itself in
 * `pc`; the wrapped functions look there for the desktop, the device record and the encoders on
 * offer. They check the caller's arguments on the way, and the shutdown of Media Foundation also
 * checks that no object is left over.
 */
#include "host/capture/windows/doubles/pc_double.h"

#include <mfapi.h>
#include <mftransform.h>
#include <wmcodecdsp.h>

namespace velmorak::test {
namespace {

// Links the search to the factory: the activation objects from MFTEnumEx carry this class, and COM
// then finds the registration made in the constructor.
constexpr CLSID kHardwareEncoder{0x7d0a6f31, 0x52c4, 0x4e0b, {0x9a, 0x11, 0, 0, 0, 0, 0, 3}};
constexpr GUID kVendorAttribute{
    0x3aecb0cc, 0x035b, 0x4bcc, {0x81, 0x85, 0x2b, 0x8d, 0x55, 0x1e, 0xf3, 0xaf}};

// The wrapped functions use it without a check, so a PcDouble must exist whenever the program
// calls one of them, MFShutdown included. There can be one at a time.
PcDouble* pc = nullptr;

DWORD register_class(const CLSID& id, EncoderDouble& encoder) {
  auto* factory = new ComDouble;
  factory->add<IClassFactory>().on<&IClassFactory::CreateInstance>(
      [&](IUnknown*, const IID& wanted, void** out) {
        return encoder.create_transform(wanted, out);
      });
  ComPtr<IClassFactory> reference;
  factory->give(reference.put());
  DWORD registration = 0;
  os::check(CoRegisterClassObject(id, reference.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &registration))
      .value();
  return registration;
}

}  // namespace

PcDouble::PcDouble() {
  real_device();
  // Keeps the multithreaded apartment alive for the registrations, whichever threads come and go;
  // the destructor gives it back after revoking them.
  os::check(CoIncrementMTAUsage(&apartment_)).value();
  registrations_ = {register_class(kHardwareEncoder, hardware),
                    register_class(CLSID_CMSH264EncoderMFT, software)};
  pc = this;
}

PcDouble::~PcDouble() {
  pc = nullptr;
  for (const DWORD registration : registrations_) CoRevokeClassObject(registration);
  CoDecrementMTAUsage(apartment_);
}

void PcDouble::require_all_released() const {
  // The class factories are doubles too and stay registered, so two living objects are the
  // expected remainder.
  require(ComDouble::alive() == std::ssize(registrations_), "every object is released");
  for (const auto& texture : device.textures) {
    // Release() returns the count that is left, and the AddRef() before it makes the pair neutral.
    // A result of 1 means that only the record's own reference remains.
    texture->AddRef();
    require(texture->Release() == 1, "every texture is released");
  }
}

extern "C" {

HRESULT __wrap_CreateDXGIFactory1(const IID& id, void** out) {
  return pc->desktop.create_factory(id, out);
}

HRESULT __wrap_D3D11CreateDevice(IDXGIAdapter1* adapter, D3D_DRIVER_TYPE driver, HMODULE,
                                 UINT flags, const D3D_FEATURE_LEVEL*, UINT, UINT,
                                 ID3D11Device** device, D3D_FEATURE_LEVEL*,
                                 ID3D11DeviceContext** context) {
  // Without an adapter the description stays zeroed, so the vendor check reports the mistake.
  DXGI_ADAPTER_DESC1 description{};
  if (adapter) adapter->GetDesc1(&description);
  require(description.VendorId == DesktopDouble::kVendor, "the device is on the display's adapter");
  require(driver == D3D_DRIVER_TYPE_UNKNOWN, "a device on a given adapter names no driver type");
  require(flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT, "a device for video says so");
  return create_device_double(pc->device, device, context);
}

// Wine's own list would lose the names and vendors. The activation objects are Wine's.
HRESULT __wrap_MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                         const MFT_REGISTER_TYPE_INFO* output, IMFActivate*** out, UINT32* count) {
  require(category == MFT_CATEGORY_VIDEO_ENCODER && (flags & MFT_ENUM_FLAG_HARDWARE) &&
              input->guidSubtype == MFVideoFormat_NV12 && output->guidSubtype == MFVideoFormat_H264,
          "the search is for a hardware encoder from NV12 to H.264");
  require(pc->device.multithread_protected, "a device that an encoder shares is protected");

  *count = pc->encoder_vendors.size();
  *out = static_cast<IMFActivate**>(CoTaskMemAlloc(*count * sizeof(IMFActivate*)));
  // The caller owns both the array, which it frees with CoTaskMemFree, and each activation object
  // in it. The names count from 1, so index 1 is "Encoder 2".
  for (UINT32 index = 0; index < *count; ++index) {
    IMFActivate*& encoder = (*out)[index];
    MFCreateTransformActivate(&encoder);
    encoder->SetGUID(MFT_TRANSFORM_CLSID_Attribute, kHardwareEncoder);
    encoder->SetString(MFT_FRIENDLY_NAME_Attribute,
                       (L"Encoder " + std::to_wstring(index + 1)).c_str());
    encoder->SetString(kVendorAttribute, pc->encoder_vendors[index].c_str());
  }
  return S_OK;
}

HRESULT __real_MFShutdown();
HRESULT __wrap_MFShutdown() {
  // Checked before the real shutdown, since Media Foundation's objects have to be released by
  // then.
  pc->require_all_released();
  return __real_MFShutdown();
}

}  // extern "C"

}  // namespace velmorak::test
