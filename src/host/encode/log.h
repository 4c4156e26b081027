/*
 * Defines one logger object, shared by all files that include it.
 */
#pragma once

#include "base/log.h"

namespace velmorak::host {

inline constexpr Logger kEncodeLog{"velmorak_host::encode"};

}  // namespace velmorak::host
