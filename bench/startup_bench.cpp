// Start-up: the program against a bare Qt window with one OpenGL view (startup_reference),
// started alternately, each timed from just before it is started to its first frame on the
// screen. Run under an X server (xvfb-run); prints each pair and the medians.
//
//   startup_bench [PAIRS] [-- PROGRAM ARGS...]   (default: 15 pairs of vellmoor)
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from the start to the "first-frame NS" line, or nothing after 30 s.
std::optional<double> timeToFirstFrame(const std::vector<std::string>& argv)
{
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const long long started = monotonicNs();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(failed));
        return std::nullopt;
    }
    std::string text;
    std::optional<double> ms;
    const long long giveUp = started + 30LL * 1000000000LL;
    while (!ms && monotonicNs() < giveUp) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        const std::size_t at = text.find("first-frame ");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            ms = (std::atoll(text.c_str() + at + 12) - started) / 1e6;
    }
    close(out[0]);
    if (!ms)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string besideMe(const char* self, const std::string& name)
{
    std::string dir = self;
    const std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/" + name;
}

} // namespace

int main(int argc, char** argv)
{
    int pairs = 15;
    std::vector<std::string> program{besideMe(argv[0], "vellmoor")};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            program.assign(argv + i + 1, argv + argc);
            break;
        }
        pairs = std::max(1, std::atoi(argv[i]));
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs an X server (run it under xvfb-run)\n");
        return 2;
    }
    // Both on the X server, the program's settings and recovery files in a folder of our own.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("VELLMOOR_REPORT_FIRST_FRAME", "1", 1);
    char home[] = "/tmp/vellmoor-startup-XXXXXX";
    if (!mkdtemp(home))
        return 2;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(var, home, 1);
    const std::vector<std::string> reference{besideMe(argv[0], "startup_reference")};

    // One of each first, unmeasured: the files the programs read come into the page cache.
    timeToFirstFrame(reference);
    timeToFirstFrame(program);
    std::vector<double> bare, ours;
    std::printf("%-6s %14s %14s %8s\n", "pair", "bare Qt (ms)", "Vellmoor (ms)", "ratio");
    for (int i = 0; i < pairs; ++i) {
        const std::optional<double> a = timeToFirstFrame(reference);
        const std::optional<double> b = timeToFirstFrame(program);
        if (!a || !b) {
            std::printf("%-6d no first frame from %s\n", i + 1, !a ? "the reference" : "Vellmoor");
            continue;
        }
        bare.push_back(*a);
        ours.push_back(*b);
        std::printf("%-6d %14.1f %14.1f %8.2f\n", i + 1, *a, *b, *b / *a);
    }
    if (bare.empty())
        return 1;
    const double mb = median(bare), mo = median(ours);
    std::printf("median %14.1f %14.1f %8.2f   (goal: ratio at most 1.20)\n", mb, mo, mo / mb);
    std::string clean = std::string("rm -rf '") + home + "'";
    return std::system(clean.c_str()) == 0 ? 0 : 0;
}
