#pragma once

#include "host/encode/encoder.h"
#include "host/encode/windows/com_call.h"

#include <mftransform.h>
#include <strmif.h>

namespace velmorak::host {

// Sets a transform up for the least delay, in the order that encoders ask for: the codec's
// properties, the output type, the input type. A refused property is only logged.
WinResult<ComPtr<ICodecAPI>> apply_settings(const ComPtr<IMFTransform>& transform, Size size,
                                            Bitrate bitrate);

WinResult<> set_codec_value(ICodecAPI& codec, const GUID& property, ULONG value);
WinResult<> set_transform_flag(IMFTransform& transform, const GUID& attribute);

}  // namespace velmorak::host
