// mtr508-flash: the command line over the same device commands as the desktop program.
#include <exception>
#include <string>
#include <vector>

#include "platform/CommandLineWords.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/Interrupts.h"
#include "tools/mtr508-flash/Diagnostics.h"

namespace {

// The command the words name, run; its exit code.
int Run(flash::Invocation& invocation, int argc, char** argv) {
    const std::vector<std::string> words = platform::CommandLineWords(argc, argv);
    std::vector<const char*> pointers;
    for (const auto& word : words) pointers.push_back(word.c_str());
    pointers.push_back(nullptr);
    if (const auto code = flash::ParseCommandLine(static_cast<int>(words.size()), pointers.data(), invocation)) {
        return *code;
    }
    try {
        switch (invocation.Command) {
            case flash::CommandName::Ports:
                return flash::PortsCommand(invocation);
            case flash::CommandName::Check:
                return flash::CheckCommand(invocation);
            case flash::CommandName::Report:
                return flash::ReportCommand(invocation);
            default:
                return flash::DeviceCommand(invocation);
        }
    } catch (const std::exception& error) {
        flash::Diagnose(flash::Severity::Error, "system", error.what());
        return flash::kExitSystem;
    }
}

}  // namespace

int main(int argc, char** argv) {
    flash::IgnoreBrokenPipe();
    flash::IgnoreFileSizeLimit();
    flash::Invocation invocation;
    const int code = Run(invocation, argc, argv);
    if (!flash::StandardOutputLost()) return code;
    // What the command printed is lost: a command that would have ended with 0 does not. A write
    // has written its devices (6); any other command's work was what it printed (4).
    flash::Diagnose(flash::Severity::Error, "output",
                    "Standard output could not be written (a full disk, a closed pipe): what the command printed "
                    "there is lost.");
    const bool wrote = invocation.Command == flash::CommandName::Write && !invocation.DryRun;
    return flash::AccountLost(code, wrote ? protocol::WritePhase::Complete : protocol::WritePhase::Untouched);
}
