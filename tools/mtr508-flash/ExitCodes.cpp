/*
 * Maps the ways a command ends to exit codes and ranks those codes by seriousness. ExitCodeOf and
 * ExitCodeOfFirmwareError choose a code, and AccountLost raises one when the command's account
 * could not be kept. MostSerious orders codes by their place in kExitSeverity, and ExitCodeName
 * gives each code its stable word.
 */
#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {

const char* ExitCodeName(int code) {
    switch (code) {
        case kExitDone: return "done";
        case kExitDevice: return "device";
        case kExitUsage: return "usage";
        case kExitRefused: return "firmware";
        case kExitSystem: return "system";
        case kExitPartial: return "partial";
        case kExitUnrecorded: return "unrecorded";
        case kExitCancelled: return "cancelled";
        default: return "unknown";
    }
}

int MostSerious(int a, int b) {
    // A code's rank is its index in kExitSeverity, 0 being the most serious; an unlisted code gets
    // 4, the index of kExitSystem, so it ties with a system error.
    const auto rank = [](int code) {
        int at = 0;
        for (const int known : kExitSeverity) {
            if (known == code) return at;
            ++at;
        }
        return 4;  // beside kExitSystem
    };
    // On a tie a is kept: MostSerious(1, 5) gives 5 (rank 0 beats rank 3), while MostSerious(4,
    // 99) gives 4 and MostSerious(99, 4) gives 99.
    return rank(b) < rank(a) ? b : a;
}

int AccountLost(int code, protocol::WritePhase phase) {
    // Any other 0 becomes 4 (MostSerious(4, 4)); a 3 (rank 5) also becomes 4, while a 5 or 130
    // stays as it is.
    if (code == kExitDone && phase == protocol::WritePhase::Complete) return kExitUnrecorded;
    return MostSerious(code == kExitDone ? kExitSystem : code, kExitSystem);
}

int ExitCodeOf(protocol::Outcome outcome, protocol::WritePhase phase, ErrorKind error) {
    using protocol::Outcome;
    switch (outcome) {
        case Outcome::Identified:
        case Outcome::Done:
        case Outcome::WouldWrite:
        case Outcome::Reset:
            return kExitDone;
        case Outcome::DeviceNotFound:
        case Outcome::LoaderRefused:
        case Outcome::VersionRefused:
        case Outcome::GeometryRefused:
        case Outcome::ResetUnanswered:
            return kExitDevice;
        case Outcome::WriteError:
            return kExitPartial;
        case Outcome::Cancelled:
        case Outcome::Stopped:
            return kExitCancelled;
        case Outcome::FirmwareRefused:
            return kExitRefused;
        case Outcome::SystemError:
            switch (phase) {
                case protocol::WritePhase::Partial: return kExitPartial;
                // Every page was acknowledged: the firmware is in the device, only its reset was lost.
                case protocol::WritePhase::Complete: return kExitDone;
                case protocol::WritePhase::Untouched: break;
            }
            // A reply that is no number (the description) is the device's; the rest is the system's.
            return error == ErrorKind::Conversion ? kExitDevice : kExitSystem;
        default:
            return kExitSystem;
    }
}

int ExitCodeOfFirmwareError(ErrorKind error) {
    // None, Conversion and Range all count as refused firmware (3); any other kind is a system
    // error (4).
    return error == ErrorKind::None || error == ErrorKind::Conversion || error == ErrorKind::Range ? kExitRefused
                                                                                                    : kExitSystem;
}

}  // namespace flash
