/*
 * Reports a user's cancel to the observer, and runs the reset command on a freshly opened line,
 * ending it through the session.
 */
#include "protocol/CancelAndReset.h"

#include "protocol/Exchanges.h"

namespace protocol {

void ReportCancel(CommandObserver& observer) {
    observer.Status(kStatusStoppedByUser);
    observer.Shown({MessageId::Cancelled, MessageKind::Warning, std::nullopt, kCancelledMessage});
}

CommandResult ResetDevice(Session& session) {
    OpenLine(session.Line);
    const ResetEnd end = ResetSequence(session);
    // A stop returns here, before the sound, the port's close and the message; otherwise the port
    // is closed whether or not the device answered.
    if (end == ResetEnd::Stopped) return session.Finish(EndStopped(session));
    session.Play(Sound::Exclamation);
    session.Line.Port.Close();
    session.Show(MessageId::DeviceReset, MessageKind::Result, Sound::Exclamation, kDeviceResetMessage);
    return session.Finish(end == ResetEnd::Answered ? Outcome::Reset : Outcome::ResetUnanswered);
}

}  // namespace protocol
