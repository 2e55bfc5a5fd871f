// mtr508-flash: the command line over the same device commands as the desktop program.
#include <exception>
#include <string>
#include <vector>

#include "platform/CommandLineWords.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/Interrupts.h"
#include "tools/mtr508-flash/Diagnostics.h"

int main(int argc, char** argv) {
    flash::IgnoreBrokenPipe();
    flash::Invocation invocation;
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
