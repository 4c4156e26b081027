#pragma once

#include <mfobjects.h>

#include <memory>
#include <span>

#include "base/bytes.h"
#include "host/encode/windows/com_call.h"

namespace velmorak::host {

WinResult<ComPtr<IMFMediaBuffer>> create_memory_buffer(DWORD capacity);
WinResult<ComPtr<IMFSample>> create_sample(IMFMediaBuffer& buffer);

// A copy of everything in the sample's buffers.
WinResult<Bytes> read_sample(IMFSample& sample);

// A buffer's memory, for as long as this lives.
class BufferLock {
 public:
  static WinResult<BufferLock> lock(IMFMediaBuffer& buffer);

  // Up to the buffer's current length.
  [[nodiscard]] std::span<std::uint8_t> bytes() const { return bytes_; }

 private:
  struct Unlock {
    void operator()(IMFMediaBuffer* buffer) const { buffer->Unlock(); }
  };

  BufferLock(IMFMediaBuffer& locked, std::span<std::uint8_t> bytes)
      : locked_(&locked), bytes_(bytes) {}

  std::unique_ptr<IMFMediaBuffer, Unlock> locked_;
  std::span<std::uint8_t> bytes_;
};

}  // namespace velmorak::host
