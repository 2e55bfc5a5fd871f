#pragma once
// The operator's board of a station, as its web page shows it: a tile per slot (its state, the
// percent of a write, its counts and yield, the reason of a failed or refused device), the
// firmware the station writes, the station's totals and its last records. The station feeds it
// from its workers' lines; its JSON is /status.json and each event of the page's stream.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tools/mtr508-flash/StationBoard.h"

namespace flash {

enum class SlotState { Waiting, Writing, Done, Failed, Refused };

// The state's word on the page and in the JSON: "waiting", "writing", "done", "failed", "refused".
const char* SlotStateName(SlotState state);

// One device attempt as the board shows it. A worker sends what it knows of the attempt (every
// field but Slot and Port); the station adds those.
struct BoardRecord {
    SlotState Outcome = SlotState::Done;  // Done, Failed or Refused
    int Code = 0;                         // the attempt's exit code
    std::optional<std::string> Tag;       // the tag of the diagnostic that decided it
    std::string Reason;                   // that diagnostic's text (empty for a device written and recorded)
    std::string Description;              // the device's own, before the write; empty when none answered
    double Seconds = 0;
    std::string Ended;                    // UTC, as the records give it
    std::optional<std::string> Slot;      // the slot's label
    std::string Port;
};

// How an attempt ended on the board: written (0, or 6: its record lost), refused before anything was touched (a device
// the gates refuse, 1, or a firmware refused, 3), or else failed (a write that failed or left the
// device partly written, the station's port or file, a stop, no device answering).
SlotState OutcomeOf(int code, const std::optional<std::string>& tag);

struct BoardFirmware {
    std::string Name;     // "built-in" or the HEX file's name
    std::string Source;   // "built-in" or the file's absolute path
    std::string Version;
    std::string ImageSha256;
};

class OperatorBoard {
public:
    // The board keeps this many records, the newest first.
    static constexpr std::size_t kLastRecords = 10;

    explicit OperatorBoard(std::vector<BoardSlot> slots);

    void SetFirmware(BoardFirmware firmware);
    // Each returns whether the board changed. A slot that waits for its next device keeps showing
    // a failed or refused one until the next write begins.
    bool Waiting(std::size_t slot);
    bool Writing(std::size_t slot, int percent);
    bool Recorded(std::size_t slot, BoardRecord record);
    // The station has ended: nothing changes any more.
    bool End();

    // {"running", "firmware", "slots": [{"slot", "port", "state", "percent", "written", "failed",
    // "yield", "tag", "gist", "reason", "description"}], "totals": {"attempts", "written", "failed",
    // "yield"}, "records": [...]}, one line. "gist" is the tag's English gist (TagGists.h).
    std::string Json() const;

private:
    struct Tile {
        BoardSlot Slot;
        SlotState State = SlotState::Waiting;
        int Percent = 0;
        int Written = 0;
        int Failed = 0;
        std::optional<BoardRecord> Last;  // the slot's last attempt
    };
    std::vector<Tile> tiles_;
    std::optional<BoardFirmware> firmware_;
    std::deque<BoardRecord> records_;
    bool running_ = true;
};

}  // namespace flash
