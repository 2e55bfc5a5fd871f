// mtr508-flash check: tests a firmware text and builds the flash image, as the window's start-up
// does for the built-in firmware and its Open command does for a file.
#include <cstdio>
#include <optional>

#include "image/BuildFlashImage.h"
#include "image/ImageStatus.h"
#include "image/FirmwareLines.h"
#include "image/LoadHexFile.h"
#include "image/NoRecordLines.h"
#include "resources/BuiltInFirmware.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/ConsoleObserver.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/FirmwareIdentity.h"
#include "tools/mtr508-flash/ImageDump.h"
#include "tools/mtr508-flash/RunFirmware.h"

namespace flash {
namespace {

// The lines that are no record, which the build steps over: one a line, with why, and a mark on
// those that look like a damaged record.
std::string NoRecordList(const std::string& text) {
    std::string list;
    for (const auto& [number, kind] : image::NoRecordLines(image::SplitFirmwareLines(image::SplitFileLines(text)))) {
        list += "no record:    line " + std::to_string(number) + ": " + image::NoRecordReason(kind) +
                (image::LooksLikeDamagedRecord(kind) ? " (a damaged record?)\n" : "\n");
    }
    return list;
}

}  // namespace

int CheckCommand(const Invocation& invocation) {
    const auto& hexFile = invocation.Hex;
    const auto& dumpFile = invocation.DumpImage;

    ConsoleObserver observer;
    std::string image;
    std::uint64_t imageEnd = 0;
    // The status line as the window shows it before and after the build.
    std::string status = image::kStatusIdentifyDevice;
    bool accepted = false;
    std::optional<FirmwareIdentity> identity;
    std::string text;  // the firmware text, once read
    try {
        if (hexFile) {
            const std::string bytes = image::ReadHexFileBytes(*hexFile);
            text = image::HexTextOf(bytes);
            accepted = BuildFirmwareImage(observer, text, image, imageEnd);
            if (accepted) {
                status = image::OpenedStatus(*hexFile);
                identity = IdentityOf(hexFile, bytes, image, imageEnd);
            }
        } else {
            const std::string_view builtIn = resources::BuiltInFirmwareText();
            text = builtIn;
            accepted = BuildFirmwareImage(observer, text, image, imageEnd);
            if (accepted) {
                status = image::kStatusReady;
                identity = IdentityOf(hexFile, builtIn, image, imageEnd);
            }
        }
    } catch (const std::exception& error) {
        observer.Error(error);
    }
    PrintResult(status);
    // What identifies the firmware: what --expect-sha256 and the record compare.
    if (identity) PrintResult(IdentityLines(*identity));
    PrintResult(NoRecordList(text));

    if (!accepted) {
        // A refused text has been reported by the passes; an error as it came. Errors that the
        // text causes (a field that is not a number, no lines at all) are refusals.
        return ExitCodeOfFirmwareError(observer.LastError());
    }
    if (dumpFile) {
        try {
            WriteImageBytes(image, *dumpFile);
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "file", error.what());
            return kExitSystem;
        }
    }
    return kExitDone;
}

}  // namespace flash
