#include "platform/WorkerProcesses.h"

#include <stdexcept>

namespace platform {

// Workers are Linux processes for now; the Windows build writes one port at a time.
bool WorkersSupported() {
    return false;
}

struct WorkerProcesses::State {};

WorkerProcesses::WorkerProcesses() : state_(std::make_unique<State>()) {}
WorkerProcesses::~WorkerProcesses() = default;

std::size_t WorkerProcesses::Start(const std::vector<std::string>&) {
    throw std::runtime_error("Writing several ports at once is not available on Windows.");
}

bool WorkerProcesses::Read(std::vector<Line>&, int) {
    return false;
}

void WorkerProcesses::StopAll() {}

void WorkerProcesses::Kill(std::size_t) {}

int WorkerProcesses::ExitCode(std::size_t) const {
    return -1;
}

int WorkerProcesses::EndSignal(std::size_t) const {
    return 0;
}

}  // namespace platform
