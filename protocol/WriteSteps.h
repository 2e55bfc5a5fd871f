#pragma once
// The parts of the Write command that every write loop shares: the state of a write, the texts of
// its three kinds of step, the start (identification, the checks made before anything is erased,
// the controls) and the two ends (a step not acknowledged in time, success).
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/CommandContext.h"
#include "protocol/Outcome.h"

namespace protocol {

enum class StepKind { Erase, Write, Flash };

// The state of one write, set at the start of its page loop.
struct WriteState {
    std::uint32_t WriteAddress = 0;
    int FailedAttempts = 0;
    int Delays[3] = {0, 0, 0};  // erase, write, flash: grows by 1 with each failed attempt of its kind
};

// What sets each kind of step apart: the reply that acknowledges it, the verb of its log line,
// and the prefix of its error message.
struct StepTexts {
    const char* ReplyStart;
    const char* Verb;
    const char* ErrorPrefix;
};

const StepTexts& TextsOf(StepKind kind);

// Label3's caption for the three delays.
std::string CalibrationText(const WriteState& state);

// Identification, the version gate and the geometry check; the device is refused (and told so)
// before anything is erased, or the command line's stop ends the write there (Stopped). When
// neither: the controls and displays of a running write are set, CancelRequested is cleared, and
// nothing is returned.
std::optional<Outcome> StartWrite(const CommandContext& context);

// Before each page's erase, after the pump: Ctrl+Del ends the write; before the first erase the
// command line's stop still ends it with the flash untouched, and past that check the flash is
// being changed (WritePhase partial). Nothing when the erase may go.
std::optional<Outcome> BeforePageErase(const CommandContext& context, int page);

// The ends of the page loop; both have been reported to the user.
Outcome ReportStepError(const CommandContext& context, const WriteState& state, StepKind kind);
Outcome ReportSuccess(const CommandContext& context);

}  // namespace protocol
