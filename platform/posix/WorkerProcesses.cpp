/*
 * Runs copies of this same executable as child processes, each in its own process group, and
 * collects their stdout and stderr line by line. Start forks and execs with the given arguments
 * and returns the new worker's index. Read polls every pipe still open, splits the output into
 * Lines and reaps a worker once both its pipes have ended, recording its exit code and signal.
 * StopAll sends SIGTERM and Kill sends SIGKILL. The destructor stops all workers, closes their
 * pipes and waits for each child not yet reaped. Workers are never removed, so indexes stay valid.
 */
#include "platform/WorkerProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "platform/SystemErrorText.h"

namespace platform {

struct WorkerProcesses::State {
    struct Worker {
        pid_t pid = -1;
        int fds[2] = {-1, -1};  // stdout, stderr
        // The unfinished last line of each stream, held until a newline or the end of the stream.
        std::string pending[2];
        // -1 until the worker is reaped, or when it neither exited nor was killed by a signal.
        int exitCode = -1;
        int endSignal = 0;
    };
    std::vector<Worker> workers;
};

namespace {

std::string OwnExecutable() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the returned length bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0) throw std::runtime_error("Cannot find this program's file: " + SystemErrorText(errno));
    return std::string(path, static_cast<std::size_t>(length));
}

int StatusCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A signal death maps to 128 plus the signal number: SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The signals that ask a worker to stop (sigemptyset and sigaddset are async-signal-safe: a
// forked child may call this before exec).
sigset_t StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGHUP);
    return stops;
}

}  // namespace

// Always true on this platform.
bool WorkersSupported() {
    return true;
}

// The callback is not used here. The blocked mask that Start's child set survives execv, so the
// worker unblocks the stop signals here once its handlers are in place.
void WatchStopRequest(void (*)()) {
    const sigset_t stops = StopSignals();
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

WorkerProcesses::WorkerProcesses() : state_(std::make_unique<State>()) {}

// The read ends are closed before waiting, so a worker blocked writing to a full pipe gets an
// error instead of hanging the waitpid.
WorkerProcesses::~WorkerProcesses() {
    StopAll();
    for (auto& worker : state_->workers) {
        for (int& fd : worker.fds) {
            if (fd >= 0) ::close(fd);
        }
        if (worker.pid > 0) ::waitpid(worker.pid, nullptr, 0);
    }
}

std::size_t WorkerProcesses::Start(const std::vector<std::string>& arguments) {
    const std::string program = OwnExecutable();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings in words, so words must outlive execv. Both live in this frame,
    // and the child has its own copy.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    // Close-on-exec keeps these ends out of other programs. The dup2 copies on 1 and 2 do not
    // carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + SystemErrorText(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe: " + SystemErrorText(error));
    }
    // Taken before fork so that the child can tell whether the parent died before PR_SET_PDEATHSIG
    // took effect.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: only async-signal-safe calls until exec. The stop signals are held back
        // until the worker has its handlers (WatchStopRequest): a stop while it starts is neither
        // lost nor its end.
        const sigset_t stops = StopSignals();
        ::sigprocmask(SIG_BLOCK, &stops, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent is already gone, so the child exits at once.
        if (::getppid() != parent) ::_exit(130);
        ::setpgid(0, 0);
        // Stdin comes from /dev/null so workers never read the terminal. If the open fails, stdin
        // is left as it is.
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // Nothing of the station's but these three: the board's connections (a library's sockets,
        // made without close-on-exec) would otherwise stay open in the worker after the board
        // ended them.
        if (::close_range(3, ~0U, 0) != 0) {
            for (int fd = 3; fd < 4096; ++fd) ::close(fd);  // a kernel before 5.9
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // errno is saved before setpgid and close can overwrite it.
    const int error = errno;
    // Also here, so that the group is the worker's own before any Ctrl+C can find it.
    if (pid > 0) ::setpgid(pid, pid);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error("fork: " + SystemErrorText(error));
    }
    State::Worker worker;
    worker.pid = pid;
    worker.fds[0] = out[0];
    worker.fds[1] = err[0];
    // The index is the worker's position in the vector.
    state_->workers.push_back(std::move(worker));
    return state_->workers.size() - 1;
}

// Returns false only when no pipe is open at all. A timeout or an interrupted poll still returns
// true. owners maps each pollfd back to its worker and stream.
bool WorkerProcesses::Read(std::vector<Line>& lines, int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::size_t, int>> owners;
    for (std::size_t i = 0; i < state_->workers.size(); ++i) {
        for (int stream = 0; stream < 2; ++stream) {
            if (state_->workers[i].fds[stream] < 0) continue;
            fds.push_back({state_->workers[i].fds[stream], POLLIN, 0});
            owners.emplace_back(i, stream);
        }
    }
    if (fds.empty()) return false;
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
        // The caller just calls again, with no lines added.
        if (errno == EINTR) return true;
        throw std::runtime_error("poll: " + SystemErrorText(errno));
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
        // revents also reports POLLHUP and POLLERR; the read below then ends the stream.
        if (fds[k].revents == 0) continue;
        auto& worker = state_->workers[owners[k].first];
        const int stream = owners[k].second;
        char buffer[4096];
        // One read of up to 4096 bytes per ready stream per call; the rest comes on later calls.
        const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
        // Any other read error falls through and is handled as the end of the stream.
        if (got < 0 && errno == EINTR) continue;
        std::string& pending = worker.pending[stream];
        if (got > 0) {
            pending.append(buffer, static_cast<std::size_t>(got));
            // Pending "ab\ncd" yields the line "ab" and keeps "cd".
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                lines.push_back({owners[k].first, stream == 1, pending.substr(0, end)});
                pending.erase(0, end + 1);
            }
            continue;
        }
        // The end of that stream.
        if (!pending.empty()) lines.push_back({owners[k].first, stream == 1, pending});
        pending.clear();
        ::close(worker.fds[stream]);
        worker.fds[stream] = -1;
        // A worker is reaped only when both its streams are closed; waitpid blocks until the child
        // exits.
        if (worker.fds[0] < 0 && worker.fds[1] < 0 && worker.pid > 0) {
            int status = 0;
            while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
            worker.exitCode = StatusCode(status);
            worker.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // A reaped pid is cleared so that StopAll, Kill and the destructor skip it.
            worker.pid = -1;
        }
    }
    return true;
}

void WorkerProcesses::StopAll() {
    for (const auto& worker : state_->workers) {
        // Signals only the worker's process, not its group.
        if (worker.pid > 0) ::kill(worker.pid, SIGTERM);
    }
}

void WorkerProcesses::Kill(std::size_t worker) {
    // at throws std::out_of_range for an unknown index.
    const pid_t pid = state_->workers.at(worker).pid;
    if (pid > 0) ::kill(pid, SIGKILL);
}

int WorkerProcesses::ExitCode(std::size_t worker) const {
    return state_->workers.at(worker).exitCode;
}

int WorkerProcesses::EndSignal(std::size_t worker) const {
    return state_->workers.at(worker).endSignal;
}

}  // namespace platform
