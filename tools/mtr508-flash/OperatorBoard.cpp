/*
 * Keeps a station's operator board and serializes it as one JSON line. The station reports each
 * slot through Waiting, Writing and Recorded, and each returns whether the board changed. All
 * three leave the board alone once End has cleared running_. Recorded updates the tile's counts
 * and last record and pushes the record onto a newest-first list of at most kLastRecords. Json
 * folds the tiles into per-slot objects and station totals.
 */
#include "tools/mtr508-flash/OperatorBoard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "tools/mtr508-flash/ExitCodes.h"
#include "tools/mtr508-flash/TagGists.h"

namespace flash {
namespace {

using json = nlohmann::ordered_json;

// An absent text, and in NonEmpty an empty one, becomes JSON null rather than an empty string.
json Optional(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

json NonEmpty(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

// The tag's English gist, beside the device's or the system's own text; null without a tag.
json GistJson(const std::optional<std::string>& tag) {
    return tag ? json(GistOf(*tag)) : json(nullptr);
}

// Written in per cent of the attempts, to a tenth; null before the first attempt.
json Yield(int written, int failed) {
    // 7 written and 2 failed give round(1000 * 7 / 9) = 778, divided by 10: 77.8.
    if (written + failed == 0) return nullptr;
    return std::round(1000.0 * written / (written + failed)) / 10;
}

// Seconds are rounded to a tenth: 12.34 gives 12.3.
json RecordJson(const BoardRecord& record) {
    return {{"slot", Optional(record.Slot)},
            {"port", record.Port},
            {"outcome", SlotStateName(record.Outcome)},
            {"code", record.Code},
            {"tag", Optional(record.Tag)},
            {"gist", GistJson(record.Tag)},
            {"reason", NonEmpty(record.Reason)},
            {"description", NonEmpty(record.Description)},
            {"duration_s", std::round(record.Seconds * 10) / 10},
            {"ended", record.Ended}};
}

}  // namespace

const char* SlotStateName(SlotState state) {
    switch (state) {
        case SlotState::Writing: return "writing";
        case SlotState::Done: return "done";
        case SlotState::Failed: return "failed";
        case SlotState::Refused: return "refused";
        // Waiting, and any value outside the enum, reads "waiting".
        case SlotState::Waiting: break;
    }
    return "waiting";
}

SlotState OutcomeOf(int code, const std::optional<std::string>& tag) {
    // Written, its record lost: the device is done all the same (the record's reason says what was lost).
    if (code == kExitDone || code == kExitUnrecorded) return SlotState::Done;
    // Code 1 with the tag "no-device" means nothing answered, so it counts as failed. Code 1 with
    // any other tag, or with no tag (nullopt differs from "no-device"), counts as refused.
    if ((code == kExitDevice && tag != "no-device") || code == kExitRefused) return SlotState::Refused;
    // Every other code, such as 4, 5 or 130, is a failure.
    return SlotState::Failed;
}

OperatorBoard::OperatorBoard(std::vector<BoardSlot> slots) {
    for (auto& slot : slots) {
        Tile tile;
        tile.Slot = std::move(slot);
        tiles_.push_back(std::move(tile));
    }
}

void OperatorBoard::SetFirmware(BoardFirmware firmware) {
    firmware_ = std::move(firmware);
}

bool OperatorBoard::Waiting(std::size_t slot) {
    // at() throws std::out_of_range for a slot beyond the tiles.
    Tile& tile = tiles_.at(slot);
    // A failed or refused device stays on its tile, with its reason, until the next write begins.
    if (!running_ || tile.State == SlotState::Waiting || tile.State == SlotState::Failed ||
        tile.State == SlotState::Refused) {
        return false;
    }
    // Only a Writing or Done tile gets here; its percent restarts at 0.
    tile.State = SlotState::Waiting;
    tile.Percent = 0;
    return true;
}

bool OperatorBoard::Writing(std::size_t slot, int percent) {
    Tile& tile = tiles_.at(slot);
    percent = std::clamp(percent, 0, 100);
    // A repeated percent in the same Writing state is no change, so duplicate progress reports
    // return false.
    if (!running_ || (tile.State == SlotState::Writing && tile.Percent == percent)) return false;
    tile.State = SlotState::Writing;
    tile.Percent = percent;
    return true;
}

bool OperatorBoard::Recorded(std::size_t slot, BoardRecord record) {
    Tile& tile = tiles_.at(slot);
    if (!running_) return false;
    // The tile's label and port replace whatever the worker sent; an empty label becomes no slot.
    record.Slot = tile.Slot.Label.empty() ? std::nullopt : std::optional<std::string>(tile.Slot.Label);
    record.Port = tile.Slot.Port;
    tile.State = record.Outcome;
    // Only a written device sets 100 percent; a failed or refused one keeps the percent it
    // reached.
    if (record.Outcome == SlotState::Done) {
        ++tile.Written;
        tile.Percent = 100;
    } else {
        ++tile.Failed;
    }
    tile.Last = record;
    records_.push_front(std::move(record));
    // The eleventh record pushes out the oldest one, keeping ten.
    if (records_.size() > kLastRecords) records_.pop_back();
    return true;
}

bool OperatorBoard::End() {
    // Only the first End reports a change; later calls return false.
    const bool changed = running_;
    running_ = false;
    return changed;
}

std::string OperatorBoard::Json() const {
    json slots = json::array();
    int written = 0;
    int failed = 0;
    for (const Tile& tile : tiles_) {
        // The reason stays with the failed or refused state it explains.
        const bool explained = tile.Last && tile.State == tile.Last->Outcome && tile.State != SlotState::Done;
        slots.push_back({{"slot", NonEmpty(tile.Slot.Label)},
                         {"port", tile.Slot.Port},
                         {"state", SlotStateName(tile.State)},
                         {"percent", tile.Percent},
                         {"written", tile.Written},
                         {"failed", tile.Failed},
                         {"yield", Yield(tile.Written, tile.Failed)},
                         {"tag", explained ? Optional(tile.Last->Tag) : json(nullptr)},
                         {"gist", explained ? GistJson(tile.Last->Tag) : json(nullptr)},
                         {"reason", explained ? NonEmpty(tile.Last->Reason) : json(nullptr)},
                         {"description", tile.Last ? NonEmpty(tile.Last->Description) : json(nullptr)}});
        written += tile.Written;
        failed += tile.Failed;
    }
    json records = json::array();
    for (const auto& record : records_) records.push_back(RecordJson(record));
    json line;
    line["running"] = running_;
    line["firmware"] = firmware_ ? json{{"name", firmware_->Name},
                                        {"source", firmware_->Source},
                                        {"version", firmware_->Version},
                                        {"image_sha256", firmware_->ImageSha256}}
                                 : json(nullptr);
    line["slots"] = std::move(slots);
    // Totals sum every tile's counts, so attempts is written plus failed over all slots.
    line["totals"] = {{"attempts", written + failed},
                      {"written", written},
                      {"failed", failed},
                      {"yield", Yield(written, failed)}};
    line["records"] = std::move(records);
    // Texts that are not UTF-8 (a description in another code page) are replaced, not refused.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace flash
