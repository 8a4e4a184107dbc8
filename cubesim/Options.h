#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cubesim {

struct Options
{
    std::string host = "127.0.0.1";
    int port = 12345; // 0 lets the system pick a free port
    int delayMs = 0;  // before each reply
    int splitMs = -1; // >= 0: each reply goes out in two pieces this far apart
    bool noReply = false;
    int closeAfter = 0; // > 0: answer this many commands, close on the next one
    bool quiet = false;
    std::string dumpDir; // each frame as a 512-byte file in editor order
    bool help = false;
};

inline constexpr const char* Usage =
    "usage: vellmoor-cubesim [options]\n"
    "  --host ADDR        address to listen on (default 127.0.0.1)\n"
    "  --port N           TCP port (default 12345; 0 picks a free one)\n"
    "  --delay MS         wait MS milliseconds before each reply\n"
    "  --split MS         send each reply in two pieces, MS milliseconds apart\n"
    "  --no-reply         never answer\n"
    "  --close-after N    answer N commands, then close the connection on the next\n"
    "  --quiet            print no frames\n"
    "  --dump DIR         write each frame to DIR/frame-NNNNNN.ledp (editor order)\n"
    "  -h, --help         print these options and exit\n";

// Nothing when the arguments are wrong; `error` then says why.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

} // namespace cubesim
