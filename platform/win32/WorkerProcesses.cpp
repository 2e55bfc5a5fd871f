#include "platform/WorkerProcesses.h"

#include <windows.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/SystemErrorText.h"
#include "platform/win32/QuotedCommandLine.h"
#include "platform/win32/WideText.h"

namespace platform {
namespace {

// The exit code TerminateProcess gives a worker ended by Kill: SIGKILL's code on Linux.
constexpr UINT kKilledExitCode = 128 + 9;

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + SystemErrorText(static_cast<int>(GetLastError())));
}

std::wstring OwnExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw SystemError("Cannot find this program's file");
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// A pipe whose end for the worker (read: its stdin, else its stdout or stderr) is inherited by
// the next process started, and whose end kept here is not.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

Pipe MakePipe(bool workerReads) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Pipe pipe;
    if (!CreatePipe(&pipe.read, &pipe.write, &inherited, 0)) throw SystemError("CreatePipe");
    SetHandleInformation(workerReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

void CloseIfOpen(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

struct WorkerProcesses::State {
    struct Worker {
        HANDLE process = nullptr;
        HANDLE input = nullptr;  // the station's end of the worker's stdin
        bool open[2] = {true, true};  // stdout, stderr
        std::string pending[2];
        int exitCode = -1;
    };
    // What a reader thread got from a worker's stream; no bytes: the stream ended.
    struct Chunk {
        std::size_t worker;
        int stream;
        std::string bytes;
    };

    std::vector<Worker> workers;
    // Every worker is in this job, which ends them when this process ends without ending them.
    HANDLE job = nullptr;
    // Anonymous pipes have no overlapped reads: a thread per stream reads it into the queue.
    std::vector<std::thread> readers;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Chunk> chunks;

    void ReadStream(std::size_t worker, int stream, HANDLE from) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            Push({worker, stream, std::string(buffer, got)});
        }
        CloseHandle(from);
        Push({worker, stream, {}});
    }

    void Push(Chunk chunk) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            chunks.push_back(std::move(chunk));
        }
        arrived.notify_one();
    }
};

bool WorkersSupported() {
    return true;
}

void WatchStopRequest(void (*stop)()) {
    // The station closes the worker's stdin to ask it to stop, and the system closes it when the
    // station ends; a line from it changes nothing.
    std::thread([stop] {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        char buffer[256];
        DWORD got = 0;
        while (input && input != INVALID_HANDLE_VALUE && ReadFile(input, buffer, sizeof buffer, &got, nullptr) &&
               got > 0) {
        }
        stop();
    }).detach();
}

WorkerProcesses::WorkerProcesses() : state_(std::make_unique<State>()) {}

WorkerProcesses::~WorkerProcesses() {
    StopAll();
    for (auto& worker : state_->workers) {
        if (worker.process) {
            WaitForSingleObject(worker.process, INFINITE);
            CloseIfOpen(worker.process);
        }
    }
    // The workers have ended, and with them the write ends of their pipes: every reader ends.
    for (auto& reader : state_->readers) reader.join();
    CloseIfOpen(state_->job);
}

std::size_t WorkerProcesses::Start(const std::vector<std::string>& arguments) {
    State& state = *state_;
    if (!state.job) {
        state.job = CreateJobObjectW(nullptr, nullptr);
        if (!state.job) throw SystemError("CreateJobObject");
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(state.job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            throw SystemError("SetInformationJobObject");
        }
    }
    const std::wstring program = OwnExecutable();
    std::vector<std::wstring> words;
    for (const auto& word : arguments) words.push_back(Utf8ToUtf16(word));
    std::wstring line = QuotedCommandLine(program, words);

    // The pipes are made one after the other, the inherited ends closed here as soon as the
    // worker has them: a later worker inherits none of an earlier one's ends.
    Pipe pipes[3]{};
    const auto closeAll = [&] {
        for (auto& pipe : pipes) {
            CloseIfOpen(pipe.read);
            CloseIfOpen(pipe.write);
        }
    };
    try {
        pipes[0] = MakePipe(true);
        pipes[1] = MakePipe(false);
        pipes[2] = MakePipe(false);
    } catch (...) {
        closeAll();
        throw;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = pipes[0].read;
    startup.StartupInfo.hStdOutput = pipes[1].write;
    startup.StartupInfo.hStdError = pipes[2].write;
    // The worker inherits these three handles and nothing else of the station's: the board's
    // connections (sockets are inheritable unless made otherwise) would otherwise stay open in
    // the worker after the board ended them.
    HANDLE inherited[3] = {pipes[0].read, pipes[1].write, pipes[2].write};
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)) {
        const auto error = SystemError("InitializeProcThreadAttributeList");
        closeAll();
        throw error;
    }
    if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
        const auto error = SystemError("UpdateProcThreadAttribute");
        DeleteProcThreadAttributeList(startup.lpAttributeList);
        closeAll();
        throw error;
    }
    PROCESS_INFORMATION started{};
    // No console of its own and in a group of its own: the console's Ctrl+C, Ctrl+Break and
    // closing reach this process only, which passes a stop on. Suspended until it is in the job.
    const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
    const BOOL created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                        &startup.StartupInfo, &started);
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!created) {
        const auto error = SystemError("CreateProcess");
        closeAll();
        throw error;
    }
    CloseIfOpen(pipes[0].read);
    CloseIfOpen(pipes[1].write);
    CloseIfOpen(pipes[2].write);
    if (!AssignProcessToJobObject(state.job, started.hProcess)) {
        const auto error = SystemError("AssignProcessToJobObject");
        TerminateProcess(started.hProcess, kKilledExitCode);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        closeAll();
        throw error;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    State::Worker worker;
    worker.process = started.hProcess;
    worker.input = pipes[0].write;
    state.workers.push_back(std::move(worker));
    const std::size_t number = state.workers.size() - 1;
    state.readers.emplace_back([&state, number, from = pipes[1].read] { state.ReadStream(number, 0, from); });
    state.readers.emplace_back([&state, number, from = pipes[2].read] { state.ReadStream(number, 1, from); });
    return number;
}

bool WorkerProcesses::Read(std::vector<Line>& lines, int timeoutMs) {
    State& state = *state_;
    bool running = false;
    for (const auto& worker : state.workers) running = running || worker.exitCode < 0;
    if (!running) return false;
    std::deque<State::Chunk> chunks;
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !state.chunks.empty(); });
        chunks.swap(state.chunks);
    }
    for (auto& chunk : chunks) {
        auto& worker = state.workers[chunk.worker];
        std::string& pending = worker.pending[chunk.stream];
        // The worker's C runtime ends its lines with CR LF.
        const auto take = [&](std::string text) {
            if (!text.empty() && text.back() == '\r') text.pop_back();
            lines.push_back({chunk.worker, chunk.stream == 1, std::move(text)});
        };
        if (!chunk.bytes.empty()) {
            pending += chunk.bytes;
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                take(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            continue;
        }
        // The end of that stream.
        if (!pending.empty()) take(pending);
        pending.clear();
        worker.open[chunk.stream] = false;
        if (worker.open[0] || worker.open[1] || !worker.process) continue;
        WaitForSingleObject(worker.process, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(worker.process, &code);
        // A status above INT_MAX (an exception's, such as 0xC0000005) is no exit code of ours.
        worker.exitCode = code > INT_MAX ? INT_MAX : static_cast<int>(code);
        CloseIfOpen(worker.process);
        CloseIfOpen(worker.input);
    }
    return true;
}

void WorkerProcesses::StopAll() {
    // Windows has no SIGTERM: the end of its stdin asks a worker to stop (WatchStopRequest).
    for (auto& worker : state_->workers) CloseIfOpen(worker.input);
}

void WorkerProcesses::Kill(std::size_t worker) {
    const HANDLE process = state_->workers.at(worker).process;
    if (process) TerminateProcess(process, kKilledExitCode);
}

int WorkerProcesses::ExitCode(std::size_t worker) const {
    return state_->workers.at(worker).exitCode;
}

int WorkerProcesses::EndSignal(std::size_t) const {
    return 0;
}

}  // namespace platform
