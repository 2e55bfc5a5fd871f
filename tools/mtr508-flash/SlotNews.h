#pragma once
// What a station's worker tells the station about its slot for the operator's board, on its
// stderr beside its beats (the station prints none of these lines):
//   "station-progress: waiting"   waiting for a device
//   "station-progress: 45"        a device is being written, 45 % of its blocks done
//   "station-record: {...}"       an attempt has ended, as the board shows it (one JSON object)
#include <optional>
#include <string>

#include "tools/mtr508-flash/OperatorBoard.h"

namespace flash {

struct SlotNews {
    std::optional<int> Percent;          // a write runs
    std::optional<BoardRecord> Record;   // an attempt ended
    // neither: the slot waits for a device
};

std::string WaitingNewsLine();
std::string PercentNewsLine(int percent);
std::string RecordNewsLine(const BoardRecord& record);
// The news a line tells; nullopt for any other line, and for a news line that does not parse.
std::optional<SlotNews> ParseSlotNews(const std::string& line);

// Makes the Say functions print: a worker's news is on from its start, anyone else's is off.
void EnableSlotNews();
void SayWaiting();
// Prints only a percent other than the last one said, and after the first of an attempt at most
// one each 200 ms (100 at once).
void SayPercent(int percent);
void SayRecord(const BoardRecord& record);

}  // namespace flash
