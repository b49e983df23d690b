// Start-up of the program against a bare Qt Widgets window with one button built the same way
// (bench/startup_bare_window.cpp), in one run, the two started in turn: the time from the
// start of the process to its first window's first paint handed to the window system, as
// the program's first-paint probe (PICBOARD_FIRST_PAINT_PROBE) reports it, and the peak
// resident memory of the process by then. The processes run under an Xvfb of this
// benchmark's own on a free display when Xvfb is installed (as a user's X server would
// have them), else under the platform of the environment. Medians of every run: `ratio` is
// the program's median over the bare window's, `rss_ratio` the same for the memory.
// PICBOARD_BENCH_STARTS sets the runs of each (30 unless set).
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A start that does not report its paint within this long has failed: a start takes well
// under a second, also on a loaded machine, so the margin is wide.
constexpr int kReportTimeoutMs = 60'000;

struct Start {
    double seconds = 0;
    double residentMegabytes = 0;
};

// The environment of this process with the given variables set or replaced.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            return o.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) {
            result.push_back(variable);
        }
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program in the folder, waits for its report of the first paint and for its end.
std::optional<Start> StartOnce(const std::string& program, const std::string& folder,
                               std::vector<std::string> environment) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> arguments = {program};
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    const auto begin = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    std::string report;
    bool painted = false;
    while (!painted) {
        pollfd watched = {pipeEnds[0], POLLIN, 0};
        if (poll(&watched, 1, kReportTimeoutMs) <= 0) {
            break;
        }
        char buffer[64];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        report.append(buffer, size_t(got));
        painted = report.find("painted\n") != std::string::npos;
    }
    const auto end = std::chrono::steady_clock::now();
    close(pipeEnds[0]);
    if (!painted) {
        kill(child, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return Start{std::chrono::duration<double>(end - begin).count(),
                 double(usage.ru_maxrss) / 1024.0};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// An Xvfb on a free display, stopped with this object; no display when Xvfb is missing.
class OwnXServer {
public:
    OwnXServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return;
        }
        for (int n = 160; n < 240 && display_.empty(); ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) {
                continue;
            }
            Launch(xvfb.toStdString(), ":" + std::to_string(n), socket);
        }
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    const std::string& Display() const { return display_; }

private:
    void Launch(const std::string& xvfb, const std::string& display, const std::string& socket) {
        std::vector<std::string> arguments = {xvfb,           display,     "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv = Pointers(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            return;
        }
        // The server makes its socket within a second; ten give a loaded machine room.
        for (int i = 0; i < 1000; ++i) {
            if (access(socket.c_str(), F_OK) == 0) {
                pid_ = pid;
                display_ = display;
                return;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                return; // taken by another server meanwhile: the next display is tried
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    pid_t pid_ = -1;
    std::string display_;
};

int Starts() {
    const int starts = qEnvironmentVariableIntValue("PICBOARD_BENCH_STARTS");
    return starts > 0 ? starts : 30;
}

void BM_StartUpVsBareWindow(benchmark::State& state) {
    QTemporaryDir top;
    const QString work = top.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    const OwnXServer server;
    std::vector<std::string> overrides = {"PICBOARD_FIRST_PAINT_PROBE=1"};
    if (!server.Display().empty()) {
        overrides.push_back("DISPLAY=" + server.Display());
        overrides.push_back("QT_QPA_PLATFORM=xcb");
    }
    const std::vector<std::string> environment = Environment(overrides);
    const std::string programs[2] = {PICBOARD_PROGRAM, PICBOARD_BARE_WINDOW};
    const std::string folder = work.toStdString();

    // One start of each first, so that both are read from the page cache alike.
    for (const std::string& program : programs) {
        if (!StartOnce(program, folder, environment)) {
            state.SkipWithError(("no first paint reported by " + program).c_str());
            return;
        }
    }
    std::vector<double> seconds[2];
    std::vector<double> resident[2];
    int round = 0;
    for (auto _ : state) {
        // In turn, each of the two first every other round.
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            const std::optional<Start> start = StartOnce(programs[which], folder, environment);
            if (!start) {
                state.SkipWithError(("no first paint reported by " + programs[which]).c_str());
                return;
            }
            seconds[which].push_back(start->seconds);
            resident[which].push_back(start->residentMegabytes);
            if (which == 0) {
                state.SetIterationTime(start->seconds);
            }
        }
        ++round;
    }
    const double program = Median(seconds[0]);
    const double bare = Median(seconds[1]);
    state.counters["program_ms"] = program * 1e3;
    state.counters["bare_window_ms"] = bare * 1e3;
    state.counters["ratio"] = program / bare;
    state.counters["program_rss_mb"] = Median(resident[0]);
    state.counters["bare_window_rss_mb"] = Median(resident[1]);
    state.counters["rss_ratio"] = Median(resident[0]) / Median(resident[1]);
    state.counters["under_x"] = server.Display().empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_StartUpVsBareWindow", BM_StartUpVsBareWindow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(Starts());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
