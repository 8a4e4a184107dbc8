// A real PulseAudio server of the test's own: a user-mode daemon in a scratch folder, with
// null sinks the test loads and unloads, so recording is tried against the real thing
// without sound hardware and without touching anybody else's sound.
#pragma once

#include <sys/types.h>

#include <string>

namespace vellmoor::audio::testing {

class PulseServer
{
public:
    // Starts the daemon and points this process (and the programs it starts) at it; throws
    // when it does not come up.
    PulseServer();
    // Stops the daemon and waits for it.
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // A null sink named `name`, described as `description` (its monitor is then
    // "Monitor of DESCRIPTION"); extra is appended to the module's arguments
    // ("format=float32le rate=48000 channels=1"). Returns the module's index.
    int loadNullSink(const std::string& name, const std::string& description,
                     const std::string& extra = {});
    void unloadModule(int index);
    void setDefaultSink(const std::string& name);
    // Plays a sound file into the sink and returns at once; the player ends by itself.
    void play(const std::string& sink, const std::string& file);

    const std::string& address() const { return address_; }

private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
};

// Runs a command through the shell; its standard output, or throws when it fails.
std::string runCommand(const std::string& command);

} // namespace vellmoor::audio::testing
