#pragma once
// Copies of this program run as workers beside it, whose output is read line by line: a
// station writes each of its ports in a process of its own.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// True where workers can be started (Linux, Windows); elsewhere Start raises std::runtime_error.
bool WorkersSupported();

// In a worker, once its handlers of the stop signals are in place: calls stop, once, on another
// thread, when the station asks it to stop where no signal does (Windows: the station closes the
// worker's stdin, or ends). On Linux, where the station's SIGTERM does it, a worker starts with
// the stop signals held back, so that a stop sent while it starts neither ends it nor is lost:
// this lets them through (one that came meanwhile reaches its handler now).
void WatchStopRequest(void (*stop)());

class WorkerProcesses {
public:
    struct Line {
        std::size_t worker;
        bool error;  // from its stderr, else its stdout
        std::string text;  // without the line end
    };

    WorkerProcesses();
    // Workers still running are asked to stop and waited for.
    ~WorkerProcesses();
    WorkerProcesses(const WorkerProcesses&) = delete;
    WorkerProcesses& operator=(const WorkerProcesses&) = delete;

    // Starts this program's own executable with these arguments (after its name, UTF-8), its
    // stdout and stderr piped to this process. A worker runs in a process group of its own, out of
    // the terminal's reach: Ctrl+C reaches this process only, which passes a stop on. On Linux its
    // stdin is empty, its stop signals are held back until it calls WatchStopRequest, and it is
    // asked to stop (SIGTERM) when this process dies; on Windows it has
    // no console, its stdin is a pipe from this process, and it is in a job that ends it when this
    // process ends. Returns the worker's number, counted from 0.
    std::size_t Start(const std::vector<std::string>& arguments);

    // Waits at most timeoutMs for output and appends the complete lines that came (the last
    // piece of an ended worker's output counts as a line). Returns false once every worker has
    // ended and all its output has been read.
    bool Read(std::vector<Line>& lines, int timeoutMs);

    // Asks every worker still running to stop, as SIGTERM asks a command to (on Windows: closes
    // its stdin).
    void StopAll();
    // Ends a worker at once (SIGKILL, TerminateProcess): one that no longer says anything.
    void Kill(std::size_t worker);

    // The exit code of a worker that has ended (128 + the signal's number when a signal ended
    // it); -1 while it runs.
    int ExitCode(std::size_t worker) const;
    // The signal that ended a worker; 0 when it exited by itself or still runs, and always on
    // Windows, which has none (a worker ended there by Kill exits with 137, as after SIGKILL).
    int EndSignal(std::size_t worker) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
