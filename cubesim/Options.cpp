#include "Options.h"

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
                                {"--close-after", &o.closeAfter, 1, 1000000000}};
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
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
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
    return o;
}

} // namespace cubesim
