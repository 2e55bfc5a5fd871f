#pragma once
// How far a write has gone with the device's flash: what a front end needs to tell a device that
// is as it was from one that holds part of the firmware, also when an error ends the write.
namespace protocol {

enum class WritePhase {
    Untouched,  // nothing erased yet (identification, the version and geometry checks)
    Partial,    // the first erase has been sent: the flash holds part of the firmware at most
    Complete,   // every page was acknowledged: only the final reset remains or was done
};

}  // namespace protocol
