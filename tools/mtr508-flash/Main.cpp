// mtr508-flash: the command line over the same device commands as the desktop program.
#include <exception>

#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/Interrupts.h"
#include "tools/mtr508-flash/Diagnostics.h"

int main(int argc, char** argv) {
    flash::IgnoreBrokenPipe();
    flash::Invocation invocation;
    if (const auto code = flash::ParseCommandLine(argc, argv, invocation)) return *code;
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
