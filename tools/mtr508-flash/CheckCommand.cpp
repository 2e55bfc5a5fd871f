// mtr508-flash check: tests a firmware text and builds the flash image, as start-up does for the
// built-in firmware and the Open command does for a file.
#include <cstdio>

#include "app/MainForm.h"
#include "image/BuildFlashImage.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/SerialCommRegistry.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleApplication.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ImageDump.h"

namespace flash {

int CheckCommand(const Invocation& invocation) {
    const auto& hexFile = invocation.Hex;
    const auto& dumpFile = invocation.DumpImage;

    ConsoleApplication application;
    app::TMainForm form({application, platform::RealClock(), platform::SystemCommApi(),
                         platform::SystemSerialCommRegistry()});

    bool accepted = false;
    if (hexFile) {
        // The Open command, its dialog answered with the file.
        application.QueueOpenDialogAnswer(*hexFile);
        application.Run([&] { form.ButtonOpenHexClick(); });
        accepted = form.LastOutcome() == protocol::Outcome::Opened;
    } else {
        // Start-up's last steps: the built-in text that the window holds from its definition.
        application.Run([&] {
            if (image::BuildFlashImage({application, form.TextTerminal, form.ProgressbarReadWrite, form.ButtonWrite,
                                        form.FlashImage, form.FlashImageEnd})) {
                form.LabelNameOfHex.SetCaption(app::kStatusReady);
                accepted = true;
            }
        });
    }
    PrintResult(form.LabelNameOfHex.Caption());

    if (!accepted) {
        // A refused text has been reported by the passes; an error by the default error handler.
        // Errors that the text causes (a field that is not a number, no lines at all) are refusals.
        return ExitCodeOfFirmwareError(application.LastError());
    }
    if (dumpFile) {
        try {
            WriteImageBytes(form.FlashImage, *dumpFile);
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "file", error.what());
            return kExitSystem;
        }
    }
    return kExitDone;
}

}  // namespace flash
