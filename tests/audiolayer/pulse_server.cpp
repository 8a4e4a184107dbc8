/*
 * Runs a private PulseAudio daemon in a temporary folder and drives it with the pactl and paplay
 * commands. The constructor prepares the folder and the environment, forks the daemon, then waits
 * until it answers; the destructor stops it and deletes the folder. Later commands go through
 * runCommand and find the server by the inherited PULSE_SERVER variable. The environment belongs
 * to the whole process, so two servers must not be alive at once.
 */
#include "pulse_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vellmoor::audio::testing {

namespace {

// Polls without blocking. True means the child has been reaped, so its pid must not be signalled
// or waited for again; false leaves it running.
bool exitedWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

std::string runCommand(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run: " + command);
    std::string output;
    char chunk[256];
    size_t got = 0;
    // Reads to the end of the output before closing, so the command cannot stall on a full pipe.
    // Standard error is not captured unless the command redirects it.
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    if (pclose(pipe) != 0)
        throw std::runtime_error("failed: " + command + "\n" + output);
    return output;
}

PulseServer::PulseServer()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vellmoor-pulse-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a folder for the sound server");
    dir_ = pattern;
    const std::string home = dir_ + "/home";
    const std::string runtime = dir_ + "/run";
    std::filesystem::create_directories(home + "/.config/pulse");
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    // Nothing may start a second server behind the test's back (the no-server case relies
    // on finding none).
    std::ofstream(home + "/.config/pulse/client.conf") << "autospawn = no\n";
    const std::string socket = runtime + "/native";
    address_ = "unix:" + socket;

    // Our own HOME and runtime folder make root's daemon a private user-mode one rather
    // than touching the system's.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", (runtime + "/pulse").c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", (home + "/.config/pulse/client.conf").c_str(), 1);
    unsetenv("PULSE_SERVER");

    // With -n, just the modules named here are loaded. Staying in the foreground keeps pid_ the
    // server's own pid, and allowing module loading is what lets loadNullSink work later.
    std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
        "--disallow-module-loading=no", "--log-target=file:" + dir_ + "/server.log",
        "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
        // A sink from the start keeps the daemon from complaining about having none.
        "--load=module-null-sink sink_name=idle sink_properties=device.description=Idle"};
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot start the sound server");
    if (pid_ == 0) {
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp("pulseaudio", argv.data());
        // Reached when exec fails. _exit skips the exit handlers and buffers copied from the
        // parent, which notices the death in its wait loop.
        _exit(127);
    }
    setenv("PULSE_SERVER", address_.c_str(), 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the sound server (pulseaudio) did not start; see " + dir_ +
                                     "/server.log");
        }
        // Success means the socket accepts clients. runCommand would throw on the first refusal,
        // and refusals are normal while the daemon starts.
        if (std::system("pactl info >/dev/null 2>&1") == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the sound server did not answer");
}

PulseServer::~PulseServer()
{
    // The check matters because kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!exitedWithin(pid_, std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    unsetenv("PULSE_SERVER");
    std::error_code ignored;
    // The server must be gone first, as its socket and log are in this folder. The error_code form
    // keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

int PulseServer::loadNullSink(const std::string& name, const std::string& description,
                              const std::string& extra)
{
    const std::string out =
        runCommand("pactl load-module module-null-sink sink_name=" + name +
                   " sink_properties=device.description=" + description + " " + extra);
    // pactl prints the new module's index, which unloadModule takes; stoi ignores the newline
    // after it.
    return std::stoi(out);
}

void PulseServer::unloadModule(int index)
{
    runCommand("pactl unload-module " + std::to_string(index));
}

void PulseServer::setDefaultSink(const std::string& name)
{
    runCommand("pactl set-default-sink " + name);
}

void PulseServer::play(const std::string& sink, const std::string& file)
{
    // The command runs in the background, so this returns at once and a playback failure is not
    // reported. The redirection is needed as well: otherwise paplay would hold the pipe open and
    // runCommand would wait for it to finish.
    runCommand("paplay --device=" + sink + " '" + file + "' >/dev/null 2>&1 &");
}

} // namespace vellmoor::audio::testing
