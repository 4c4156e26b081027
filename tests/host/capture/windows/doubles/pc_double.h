#pragma once

#include <string>
#include <vector>

#include "host/capture/windows/doubles/desktop_double.h"
#include "host/capture/windows/doubles/device_double.h"
#include "host/capture/windows/doubles/encoder_double.h"

namespace velmorak::test {

// What Wine lacks of a Windows PC: a desktop to duplicate, a video processor and H.264 encoders.
// While one lives, the program's calls of the system's entry points lead to it, through the
// linker's --wrap. The doubles stand in for drivers that we cannot try, so they `require` all that
// the platform's documentation asks of a caller.
class PcDouble {
 public:
  PcDouble();
  PcDouble(const PcDouble&) = delete;
  PcDouble& operator=(const PcDouble&) = delete;
  ~PcDouble();

  // Requires that no reference to a double or a texture is left.
  void require_all_released() const;

  DesktopDouble desktop;
  DeviceRecord device;
  EncoderDouble hardware{EncoderDouble::Kind::Hardware};
  EncoderDouble software{EncoderDouble::Kind::Software};
  // The hardware encoders on offer, by vendor. Each is named "Encoder" and its number from 1.
  std::vector<std::wstring> encoder_vendors = {L"VEN_8086", L"ven_10de", L"VEN_10DE"};

 private:
  CO_MTA_USAGE_COOKIE apartment_ = nullptr;
  std::vector<DWORD> registrations_;
};

}  // namespace velmorak::test
