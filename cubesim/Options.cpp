#include "Options.h"

#include <algorithm>
#include <charconv>

namespace cubesim {

namespace {

bool toInt(const std::string& text, int low, int high, int& value)
{
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool parseReceive(const std::string& list, Options& o)
{
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        if (name == "e131")
            o.receiveE131 = true;
        else if (name == "artnet")
            o.receiveArtNet = true;
        else if (name == "ddp")
            o.receiveDdp = true;
        else
            return false;
        start = comma + 1;
    }
    return true;
}

} // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options o;
    struct Numeric
    {
        const char* name;
        int* target;
        int low;
        int high;
    };
    const Numeric numerics[] = {{"--port", &o.port, 0, 65535},
                                {"--delay", &o.delayMs, 0, 600000},
                                {"--split", &o.splitMs, 0, 600000},
                                {"--close-after", &o.closeAfter, 1, 1000000000},
                                {"--universe", &o.universe, 0, 63999},
                                {"--e131-port", &o.e131Port, 0, 65535},
                                {"--artnet-port", &o.artNetPort, 0, 65535},
                                {"--ddp-port", &o.ddpPort, 0, 65535}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-reply") {
            o.noReply = true;
            continue;
        }
        if (a == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (a == "--view") {
            o.view = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            error.clear();
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = "missing value or unknown option: " + a;
            return std::nullopt;
        }
        const std::string& value = args[i + 1];
        ++i;
        if (a == "--host") {
            o.host = value;
            continue;
        }
        if (a == "--dump") {
            o.dumpDir = value;
            continue;
        }
        if (a == "--receive") {
            if (!parseReceive(value, o)) {
                error = "bad value for --receive (any of e131,artnet,ddp): " + value;
                return std::nullopt;
            }
            continue;
        }
        bool known = false;
        for (const Numeric& n : numerics) {
            if (a != n.name)
                continue;
            known = true;
            if (!toInt(value, n.low, n.high, *n.target)) {
                error = "bad value for " + a + ": " + value;
                return std::nullopt;
            }
        }
        if (!known) {
            error = "unknown option: " + a;
            return std::nullopt;
        }
    }
    if (o.receiveE131 && o.universe == 0) {
        error = "E1.31 universes are 1-63999; --universe 0 is only an Art-Net port-address";
        return std::nullopt;
    }
    if (o.receiveArtNet && o.universe > 32767) {
        error = "Art-Net port-addresses are 0-32767";
        return std::nullopt;
    }
    return o;
}

} // namespace cubesim
