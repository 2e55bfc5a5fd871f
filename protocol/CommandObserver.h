#pragma once
// What a device command tells whoever runs it, as it happens: everything a person sees or hears
// of it (the status line, the device's description and the write log, the progress, the delays,
// the sounds and the messages), and the points at which the person's input is handled. The
// window sets its controls from these; the command line prints them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/DeviceInfo.h"
#include "protocol/WritePhase.h"

namespace protocol {

enum class Sound : std::uint32_t {
    Hand = 0x10,         // the system's sounds, by their message-beep types
    Question = 0x20,
    Exclamation = 0x30,
    Asterisk = 0x40,
    FailureTones = 1,    // three falling tones: 1200, 800 and 500 Hz, 200 ms each
};

// Every message a command shows, by a name that stays when its text changes.
enum class MessageId {
    Identified,          // the device's description after Identify
    OpenHex,             // after Identify: open a firmware file
    NotFound,            // no bootloader answered
    LoaderRefused,       // the bootloader's version is not served
    UnknownVersion,      // the device describes no version this firmware knows
    SameVersion,         // the device holds this firmware
    NewerVersion,        // the device holds a newer firmware
    GeometryRefused,     // the device's memory does not fit the image or the erase frame
    FirmwareDoesNotFit,  // the device's memory ends below the firmware's end
    EraseFailed,         // a step not acknowledged in time, by kind
    WriteFailed,
    FlashFailed,
    PartialWrite,        // after a failed step: the flash holds part of the firmware
    Written,             // success
    Cancelled,           // the user stopped a running write
    DeviceReset,         // the reset command was sent
};

enum class MessageKind {
    Result,   // what the command found or did
    Prompt,   // what to do next, as the status line says it too
    Error,    // why the command ended without doing its work
    Warning,  // what the device may hold after the command
};

struct Message {
    MessageId Id;
    MessageKind Kind;
    std::optional<protocol::Sound> Sound;  // the sound played just before it, if any
    std::string Text;
};

// The bars: the command's gauge (identification's steps of 100, then the pages done of the
// device's pages) and the blocks done of the page being written (Blocks 0: no page runs).
struct Progress {
    std::int64_t Value = 0;
    std::int64_t Of = 100;
    int Block = 0;
    int Blocks = 0;
};

class CommandObserver {
public:
    virtual ~CommandObserver() = default;

    // A point at which the person's keys and clicks are handled (the window's message pump).
    virtual void Pump() {}
    // The command wants to be seen: the program comes to the front.
    virtual void Attention() {}
    virtual void Status(const std::string& text) { (void)text; }
    // The device's description as shown ("" clears it); the write log's lines are added to it.
    virtual void Description(const std::string& text) { (void)text; }
    // One line of the write log: a frame sent, after the verb of its step.
    virtual void LogLine(std::string_view verb, std::string_view frame) { (void)verb, (void)frame; }
    virtual void Progressed(const Progress& progress) { (void)progress; }
    // The waits of erase, write and flash (each grown by the failed attempts of its kind).
    virtual void Delays(const int (&delays)[3]) { (void)delays; }
    virtual void Sounded(Sound sound) { (void)sound; }
    virtual void Shown(const Message& message) { (void)message; }
    // The device answered the identify command with this geometry and loader.
    virtual void DeviceFound(const DeviceInfo& info) { (void)info; }
    // The checks have passed: the pages are about to run (nothing erased yet).
    virtual void WriteBegins() {}
    // How far the write has gone with the flash.
    virtual void PhaseChanged(WritePhase phase) { (void)phase; }
};

}  // namespace protocol
