#pragma once
// File and format code reports failures with the engine's one result type (engine/core/result.h)
// instead of throwing, so that a damaged file can never unwind through game code. These names are
// kept for the code written before it.
#include "engine/core/result.h"

namespace eng::io {

template <class T>
using Result = eng::Result<T>;
using Status = eng::Result<void>;

}  // namespace eng::io
