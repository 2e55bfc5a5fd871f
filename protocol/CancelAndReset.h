#pragma once
// The user's cancel of a running write, as it is told; and the Reset command.
#include "protocol/CommandObserver.h"
#include "protocol/CommandResult.h"
#include "protocol/Session.h"

namespace protocol {

inline constexpr const char* kStatusStoppedByUser = "Зупинено користувачем";
inline constexpr const char* kCancelledMessage =
    "                   Зупинено користувачем!\r\n         Мікропрограма записана частково!\r\nНеобхідно повторно вибрати файл прошивки,\r\n    і провести запис, інакще в подальшому\r\n             прилад буде не працездатний!";
inline constexpr const char* kDeviceResetMessage = "Скинуто прилад!!!";

// Tells the observer that the user stopped the write: the status and the message. The write
// itself ends at its next page or failed attempt, once the stop request's Cancelled is set.
void ReportCancel(CommandObserver& observer);

// Opens the line, sends the reset sequence, closes the port and tells the user, whether or not
// the device answered: Reset when anything came back, else ResetUnanswered; Stopped, nothing
// said, when the command line's stop came first.
CommandResult ResetDevice(Session& session);

}  // namespace protocol
