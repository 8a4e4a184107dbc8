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

    // Frames from light-show programs over UDP, shown like frames from the editor.
    bool receiveE131 = false;
    bool receiveArtNet = false;
    bool receiveDdp = false;
    int universe = -1; // -1: E1.31 universe 1, Art-Net port-address 0
    int e131Port = 5568;
    int artNetPort = 6454;
    int ddpPort = 4048;
    // A window that draws each frame with the editor's 3D view.
    bool view = false;

    int e131Universe() const { return universe < 0 ? 1 : universe; }
    int artNetPortAddress() const { return universe < 0 ? 0 : universe; }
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
    "  --receive LIST     also take frames from the lighting network: any of e131,artnet,ddp\n"
    "                     (UDP on --host; E1.31 joins its multicast group when --host is 0.0.0.0)\n"
    "  --universe N       E1.31 universe (1-63999, default 1) and Art-Net port-address\n"
    "                     (0-32767, default 0)\n"
    "  --e131-port N      UDP port for E1.31 (default 5568; 0 picks a free one)\n"
    "  --artnet-port N    UDP port for Art-Net (default 6454; 0 picks a free one)\n"
    "  --ddp-port N       UDP port for DDP (default 4048; 0 picks a free one)\n"
    "  --view             also show each frame in a window, \"Vellmoor virtual cube\",\n"
    "                     with the editor's 3D view (drag with the left button to turn it)\n"
    "  -h, --help         show this text\n";

// Nothing when the arguments are wrong; `error` then says why. "--help" gives nothing with
// an empty error.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

} // namespace cubesim
