#pragma once
// A station's workers seen from outside, through /proc: which process serves a port, and when it
// started. Linux only.
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/ToolFixture.h"

namespace test_support {

// The station's worker for port (its -p word), found among its children by its command line; -1
// when none is.
inline pid_t WorkerOf(pid_t station, const std::string& port) {
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != station) continue;
        // A worker that has ended but is not yet reaped serves nothing.
        if (state == 'Z') continue;
        std::string line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(" -p " + port + " ") != std::string::npos) found = pid;
    }
    closedir(proc);
    return found;
}

// When the process started, in seconds since the machine booted; -1 when it is not there.
inline double StartedAt(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields 3..22 after the name; the 22nd field is the start time in clock ticks.
    unsigned long long ticks = 0;
    if (std::sscanf(stat.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &ticks) != 1) {
        return -1;
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace test_support
