// Opening sound files without ever waiting on them.
#pragma once

#include <string>

namespace vellmoor::audio {

// A read-only descriptor of `path`, or -1 when it cannot be opened or is not a regular file
// (a FIFO, device, socket or folder). Opening never waits: a FIFO without a writer or a
// device that would block is refused at once instead of stalling the caller.
int openRegularFile(const std::string& path);

} // namespace vellmoor::audio
