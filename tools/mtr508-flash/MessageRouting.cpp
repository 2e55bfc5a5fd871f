/*
 * Decides where each message and error of a command goes on the command line. RouteMessage sorts
 * device-command messages by kind, and TagOf gives diagnostics a stable tag from their id.
 * RouteRefusal tags refused firmware texts, and RouteError tags an exception by its dynamic type,
 * adding the port's name to port errors.
 */
#include "tools/mtr508-flash/MessageRouting.h"

#include "serial/EComPort.h"
#include "toolkit/Errors.h"

namespace flash {
namespace {

Route Diagnostic(Severity severity, const char* tag, const std::string& text) {
    return {Route::Diagnostic, severity, tag, text};
}

// Pairs a serial error's exact text with the tag it gets.
struct PortMessage {
    const char* text;
    const char* tag;
};

}  // namespace

const char* TagOf(protocol::MessageId id) {
    using protocol::MessageId;
    switch (id) {
        case MessageId::NotFound: return "no-device";
        case MessageId::LoaderRefused: return "loader-refused";
        case MessageId::SameVersion: return "same-version";
        case MessageId::NewerVersion: return "newer-version";
        case MessageId::UnknownVersion: return "unknown-version";
        case MessageId::GeometryRefused: return "geometry-refused";
        case MessageId::FirmwareDoesNotFit: return "firmware-does-not-fit";
        case MessageId::EraseFailed: return "erase-failed";
        case MessageId::WriteFailed: return "write-failed";
        case MessageId::FlashFailed: return "flash-failed";
        case MessageId::PartialWrite: return "partial-write";
        case MessageId::Cancelled: return "cancelled";
        // Any id not listed, including results, gets the generic tag.
        default: return "message";
    }
}

Route RouteMessage(const protocol::Message& message) {
    using protocol::MessageKind;
    switch (message.Kind) {
        // Prompts produce no output at all.
        case MessageKind::Prompt: return {Route::Drop, Severity::Note, "", ""};
        case MessageKind::Result:
            // The success message repeats the status line; what it adds is what to do next.
            if (message.Id == protocol::MessageId::Written) {
                // Keeps what follows the first newline. With no newline, find gives npos, npos + 1
                // wraps to 0, and the whole text is kept.
                return {Route::Result, Severity::Note, "", message.Text.substr(message.Text.find('\n') + 1)};
            }
            return {Route::Result, Severity::Note, "", message.Text};
        case MessageKind::Error: return Diagnostic(Severity::Error, TagOf(message.Id), message.Text);
        case MessageKind::Warning: return Diagnostic(Severity::Warning, TagOf(message.Id), message.Text);
    }
    // Reached only when Kind holds a value outside the four handled cases.
    return Diagnostic(Severity::Note, "message", message.Text);
}

Route RouteRefusal(image::TextRefusal refusal, const std::string& message) {
    switch (refusal) {
        case image::TextRefusal::NoData: return Diagnostic(Severity::Error, "firmware-empty", message);
        case image::TextRefusal::DamagedRecord: return Diagnostic(Severity::Error, "damaged-record", message);
        // Fault, and any value outside the enum, falls through to the generic firmware tag.
        case image::TextRefusal::Fault: break;
    }
    return Diagnostic(Severity::Error, "firmware-refused", message);
}

Route RouteError(const std::exception& error, const std::string& port) {
    const std::string text = error.what();
    // Only port errors are matched against the known texts, and only on the whole text; an
    // unmatched one keeps the plain "port" tag.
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
        // The registry error concerns the port list, not one port, and an empty port has no name
        // to add.
        if (text == serial::kRegistryErrorMessage || port.empty()) return Diagnostic(Severity::Error, tag, text);
        // The port's name after the message's first line.
        const std::size_t lineEnd = text.find('\n');
        // Text "A\nB" with port "COM3" gives "A: COM3\nB"; text "A" gives "A: COM3".
        const std::string named = lineEnd == std::string::npos
                                      ? text + ": " + port
                                      : text.substr(0, lineEnd) + ": " + port + text.substr(lineEnd);
        return Diagnostic(Severity::Error, tag, named);
    }
    if (dynamic_cast<const toolkit::EFOpenError*>(&error)) return Diagnostic(Severity::Error, "file", text);
    if (dynamic_cast<const toolkit::EConvertError*>(&error)) return Diagnostic(Severity::Error, "not-a-number", text);
    // An invalid operation is reported as refused firmware, not as a system error.
    if (dynamic_cast<const toolkit::EInvalidOperation*>(&error)) {
        return Diagnostic(Severity::Error, "firmware-refused", text);
    }
    // Any other exception type, the standard ones included, is a system error.
    return Diagnostic(Severity::Error, "system", text);
}

}  // namespace flash
