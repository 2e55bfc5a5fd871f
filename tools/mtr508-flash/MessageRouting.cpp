#include "tools/mtr508-flash/MessageRouting.h"


#include "app/MainForm.h"
#include "image/LineRefusal.h"
#include "protocol/CancelAndReset.h"
#include "protocol/IdentifyDevice.h"
#include "protocol/WriteFirmware.h"
#include "serial/EComPort.h"
#include "toolkit/Errors.h"

namespace flash {
namespace {

Route Diagnostic(Severity severity, const char* tag, const std::string& text) {
    return {Route::Diagnostic, severity, tag, text};
}

struct PortMessage {
    const char* text;
    const char* tag;
};

}  // namespace

Route RouteMessage(const std::string& message) {
    using namespace protocol;
    // Results.
    if (message.starts_with(kIdentifiedPrefix)) return {Route::Result, Severity::Note, "", message};
    if (message == kDeviceResetMessage) return {Route::Result, Severity::Note, "", message};
    // The success message repeats the status line; what it adds is what to do next.
    if (message.starts_with(kSuccessMessageStart)) {
        return {Route::Result, Severity::Note, "", message.substr(message.find('\n') + 1)};
    }
    // Prompts that repeat the status line.
    if (message == kOpenHexMessage || message == app::kOpenedMessage) return {Route::Drop, Severity::Note, "", ""};

    // Diagnostics.
    if (message == kNotFoundIdentifyMessage || message == kNotFoundWriteMessage) {
        return Diagnostic(Severity::Error, "no-device", message);
    }
    if (message.ends_with(kUnknownLoaderSuffix)) return Diagnostic(Severity::Error, "loader-refused", message);
    if (message == kSameVersionMessage) return Diagnostic(Severity::Error, "same-version", message);
    if (message == kNewerVersionMessage) return Diagnostic(Severity::Error, "newer-version", message);
    if (message == kUnknownVersionMessage) return Diagnostic(Severity::Error, "unknown-version", message);
    if (message == kGeometryRefusedMessage) return Diagnostic(Severity::Error, "geometry-refused", message);
    if (message == kFirmwareDoesNotFitMessage) return Diagnostic(Severity::Error, "firmware-does-not-fit", message);
    if (message.starts_with(kEraseErrorPrefix)) return Diagnostic(Severity::Error, "erase-failed", message);
    if (message.starts_with(kWriteErrorPrefix)) return Diagnostic(Severity::Error, "write-failed", message);
    if (message.starts_with(kFlashErrorPrefix)) return Diagnostic(Severity::Error, "flash-failed", message);
    if (message == kWarningIncomplete) return Diagnostic(Severity::Warning, "partial-write", message);
    if (message == kCancelledMessage) return Diagnostic(Severity::Warning, "cancelled", message);
    if (message == image::kNoFirmwareData) return Diagnostic(Severity::Error, "firmware-empty", message);
    for (const char* fault : {image::kParityFault, image::kChecksumFault, image::kStartLinearAddressFound,
                              image::kIncompleteRecord, image::kBadDataCharacters, image::kAddressOutOfImage}) {
        if (message.starts_with(fault)) return Diagnostic(Severity::Error, "firmware-refused", message);
    }
    if (message == app::kBusyMessage) return Diagnostic(Severity::Error, "busy", message);
    return Diagnostic(Severity::Note, "message", message);
}

Route RouteError(const std::exception& error, const std::string& port) {
    const std::string text = error.what();
    if (dynamic_cast<const serial::EComPort*>(&error)) {
        static const PortMessage kPortMessages[] = {
            {serial::kPortNotFoundMessage, "port-missing"},
            {serial::kPortInUseMessage, "port-busy"},
            {serial::kReadErrorMessage, "port-read"},
            {serial::kWriteErrorMessage, "port-write"},
            {serial::kRegistryErrorMessage, "port-list"},
        };
        const char* tag = "port";
        for (const auto& known : kPortMessages) {
            if (text == known.text) tag = known.tag;
        }
        if (text == serial::kRegistryErrorMessage || port.empty()) return Diagnostic(Severity::Error, tag, text);
        // The port's name after the message's first line.
        const std::size_t lineEnd = text.find('\n');
        const std::string named = lineEnd == std::string::npos
                                      ? text + ": " + port
                                      : text.substr(0, lineEnd) + ": " + port + text.substr(lineEnd);
        return Diagnostic(Severity::Error, tag, named);
    }
    if (dynamic_cast<const toolkit::EFOpenError*>(&error)) return Diagnostic(Severity::Error, "file", text);
    if (dynamic_cast<const toolkit::EConvertError*>(&error)) return Diagnostic(Severity::Error, "not-a-number", text);
    if (dynamic_cast<const toolkit::EInvalidOperation*>(&error)) {
        return Diagnostic(Severity::Error, "firmware-refused", text);
    }
    return Diagnostic(Severity::Error, "system", text);
}

}  // namespace flash
