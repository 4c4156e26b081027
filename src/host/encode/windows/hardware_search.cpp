/*
 * Asks Media Foundation for hardware encoders that turn NV12 into H.264, and picks the first whose
 * vendor attribute names the wanted PCI vendor. The list comes back sorted, so taking the first
 * match keeps the system's order of preference. When none matches, the error tells which encoders
 * were found instead.
 */
#include "host/encode/windows/hardware_search.h"

#include <fmt/ranges.h>
#include <mfapi.h>
#include <mftransform.h>

#include <span>
#include <vector>

#include "os/windows/handle.h"
#include "os/windows/wide.h"

namespace velmorak::host {
namespace {

// MFT_ENUM_HARDWARE_VENDOR_ID_Attribute, which MinGW lacks.
constexpr GUID kVendorAttribute{
    0x3aecb0cc, 0x035b, 0x4bcc, {0x81, 0x85, 0x2b, 0x8d, 0x55, 0x1e, 0xf3, 0xaf}};

WinResult<std::vector<ComPtr<IMFActivate>>> list_hardware_encoders() {
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_NV12};
  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
  IMFActivate** array = nullptr;
  UINT32 count = 0;
  RETURN_IF_ERROR(check(MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER,
                                  MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER, &input,
                                  &output, &array, &count)));
  // This frees the array alone. The references in it are the caller's too, and the loop below
  // adopts them one by one.
  const os::Owned<IMFActivate**, CoTaskMemFree> owned_array(array);

  std::vector<ComPtr<IMFActivate>> encoders;
  for (IMFActivate* encoder : std::span(array, count)) {
    if (encoder) encoders.push_back(ComPtr<IMFActivate>::adopt(encoder));
  }
  return encoders;
}

std::string text_attribute(IMFAttributes& attributes, const GUID& key) {
  wchar_t* text = nullptr;
  UINT32 length = 0;
  // An attribute that can't be read gives an empty string, which matches no vendor but still lets
  // the encoder be listed in the error.
  if (FAILED(attributes.GetAllocatedString(key, &text, &length))) return {};
  const os::Owned<wchar_t*, CoTaskMemFree> owned_text(text);
  return os::from_wide({text, length});
}

}  // namespace

WinResult<HardwareEncoder> find_hardware_encoder(std::uint32_t vendor_id) {
  ASSIGN_OR_RETURN(const auto encoders, list_hardware_encoders());
  // Padded to four upper-case digits: 0x1ab gives VEN_01AB. The attribute is put in upper case
  // before the two are compared.
  const std::string wanted = fmt::format("VEN_{:04X}", vendor_id);

  std::vector<std::string> found;
  for (const ComPtr<IMFActivate>& encoder : encoders) {
    const std::string name = text_attribute(*encoder, MFT_FRIENDLY_NAME_Attribute);
    const std::string vendor = text_attribute(*encoder, kVendorAttribute);
    if (ascii_upper(vendor) == wanted) return HardwareEncoder{encoder, name};
    found.push_back(fmt::format("{} ({})", name, vendor));
  }
  return win_fail(
      fmt::format("no hardware H.264 encoder for this GPU ({}); found {}", wanted, found));
}

}  // namespace velmorak::host
