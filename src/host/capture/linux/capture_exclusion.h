#pragma once

namespace velmorak::host {

// X11 cannot keep a window out of a screenshot. Instead, a top-level window that carries a property
// of this name, of any type and value, is blanked in the stream. Set it before the window is
// mapped.
inline constexpr char kExcludeFromCaptureProperty[] = "_VELMORAK_EXCLUDE_FROM_CAPTURE";

}  // namespace velmorak::host
