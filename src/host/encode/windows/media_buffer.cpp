/*
 * Wraps Media Foundation's buffers and samples: a memory buffer goes into a sample on the way in,
 * and on the way out a sample is flattened to one buffer, locked and copied.
 */
#include "host/encode/windows/media_buffer.h"

#include <mfapi.h>

namespace velmorak::host {

WinResult<ComPtr<IMFMediaBuffer>> create_memory_buffer(DWORD capacity) {
  return obtain<IMFMediaBuffer>("no media buffer",
                                [&](auto out) { return MFCreateMemoryBuffer(capacity, out); });
}

WinResult<ComPtr<IMFSample>> create_sample(IMFMediaBuffer& buffer) {
  ASSIGN_OR_RETURN(auto sample, obtain<IMFSample>("no sample", MFCreateSample));
  RETURN_IF_ERROR(check(sample->AddBuffer(&buffer)));
  return sample;
}

WinResult<Bytes> read_sample(IMFSample& sample) {
  ASSIGN_OR_RETURN(const auto buffer, obtain<IMFMediaBuffer>("no media buffer", [&](auto out) {
                     return sample.ConvertToContiguousBuffer(out);
                   }));
  ASSIGN_OR_RETURN(const BufferLock lock, BufferLock::lock(*buffer));
  return to_bytes(lock.bytes());
}

WinResult<BufferLock> BufferLock::lock(IMFMediaBuffer& buffer) {
  BYTE* data = nullptr;
  DWORD length = 0;
  RETURN_IF_ERROR(check(buffer.Lock(&data, nullptr, &length)));
  // A failed Lock returns above, so Unlock runs only after a Lock that succeeded. The pointer
  // holds no reference: the buffer must outlive the lock.
  return BufferLock(buffer, {data, length});
}

}  // namespace velmorak::host
