// Views into the running layer for the tests and the benchmark, which link its objects
// directly; not exported from the shared library.
#pragma once

#include <cstdint>

#include "engine.h"

namespace vellmoor::audio {

// found == false when the layer is not started or the handle is no stream.
StreamProbe probeStream(uint32_t handle);
// True while started and playing into the silent sink.
bool usingSilentSink();

} // namespace vellmoor::audio
