// The sound server's capture devices by name: any bytes, cut at NULs into names, the first
// two being the server's default input and output. Their flags, the entries the Live sound
// window lists and the one it picks first must follow the names, however long or odd.
#include "FuzzSupport.h"

#include "LiveSource.h"
#include "capture.h"
#include "vellmoor_audio.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            names.emplace_back();
        else
            names.back().push_back(static_cast<char>(data[i]));
    }
    const std::string defaultInput = names.size() > 1 ? names[0] : std::string();
    const std::string defaultOutput = names.size() > 1 ? names[1] : std::string();
    const std::string prefix = vellmoor::audio::kMonitorPrefix;
    std::vector<LiveInput> inputs;
    bool anyDefaultMonitor = false;
    for (const std::string& name : names) {
        const std::uint32_t flags =
            vellmoor::audio::captureFlagsOf(name, defaultInput, defaultOutput);
        const bool monitor = name.rfind(prefix, 0) == 0;
        FUZZ_CHECK(((flags & VELLMOOR_AUDIO_DEVICE_MONITOR) != 0) == monitor);
        FUZZ_CHECK(((flags & VELLMOOR_AUDIO_DEVICE_DEFAULT) != 0) ==
                   (!defaultInput.empty() && name == defaultInput));
        FUZZ_CHECK(((flags & VELLMOOR_AUDIO_DEVICE_DEFAULT_MONITOR) != 0) ==
                   (!defaultOutput.empty() && name == prefix + defaultOutput));
        const LiveInput input = LiveSource::inputFrom(name.c_str(), flags);
        FUZZ_CHECK(input.name.size() <= LiveSource::MaxNameLength);
        for (QChar c : input.name)
            FUZZ_CHECK(c.category() != QChar::Other_Control && c != QChar::LineSeparator &&
                       c != QChar::ParagraphSeparator);
        FUZZ_CHECK(input.monitor == monitor);
        anyDefaultMonitor = anyDefaultMonitor || input.defaultMonitor;
        inputs.push_back(input);
    }
    const int chosen = LiveSource::preferredInput(inputs);
    FUZZ_CHECK(chosen >= 0 && chosen < static_cast<int>(inputs.size()));
    if (anyDefaultMonitor)
        FUZZ_CHECK(inputs[static_cast<std::size_t>(chosen)].defaultMonitor);
    return 0;
}
