/*
 * Formats and parses one-line news: progress lines ("station-progress: " then "waiting" or a
 * percent) and record lines ("station-record: " then a JSON object). ParseSlotNews reads back what
 * the three NewsLine builders write. The Say functions print to stderr only after EnableSlotNews.
 * They share one process-wide NewsState that keeps the last percent said and when; SayWaiting and
 * SayRecord clear it, so the next percent is not held back.
 */
#include "tools/mtr508-flash/SlotNews.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace flash {
namespace {

constexpr const char* kProgressStart = "station-progress: ";
constexpr const char* kRecordStart = "station-record: ";
constexpr const char* kWaiting = "waiting";

using json = nlohmann::json;

// A percent is said at most this often (100 % at once): the board shows a few a second at most.
constexpr auto kPercentEvery = std::chrono::milliseconds(200);

struct NewsState {
    bool enabled = false;
    std::optional<int> percent;  // the last said
    std::chrono::steady_clock::time_point percentAt{};
};

NewsState& State() {
    static NewsState state;
    return state;
}

bool StartsWith(const std::string& line, const char* start) {
    return line.rfind(start, 0) == 0;
}

void Print(const std::string& line) {
    // Before EnableSlotNews nothing prints, yet SayPercent still updates the state.
    if (!State().enabled) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

std::string WaitingNewsLine() {
    return std::string(kProgressStart) + kWaiting;
}

std::string PercentNewsLine(int percent) {
    return kProgressStart + std::to_string(percent);
}

std::string RecordNewsLine(const BoardRecord& record) {
    json object = {{"outcome", SlotStateName(record.Outcome)},
                   {"code", record.Code},
                   {"tag", record.Tag ? json(*record.Tag) : json(nullptr)},
                   {"reason", record.Reason},
                   {"description", record.Description},
                   {"duration_s", record.Seconds},
                   {"ended", record.Ended}};
    // Invalid UTF-8 in the texts is replaced rather than making dump throw.
    return kRecordStart + object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<SlotNews> ParseSlotNews(const std::string& line) {
    if (StartsWith(line, kProgressStart)) {
        const std::string word = line.substr(std::string(kProgressStart).size());
        // "waiting" gives a SlotNews holding neither a percent nor a record.
        if (word == kWaiting) return SlotNews{};
        char* end = nullptr;
        const long percent = std::strtol(word.c_str(), &end, 10);
        // Rejects an empty word, trailing characters ("50%") and values outside 0..100.
        if (word.empty() || *end != '\0' || percent < 0 || percent > 100) return std::nullopt;
        return SlotNews{static_cast<int>(percent), std::nullopt};
    }
    if (!StartsWith(line, kRecordStart)) return std::nullopt;
    // Exceptions are off here: malformed JSON yields a discarded value, which is not an object.
    const json object = json::parse(line.substr(std::string(kRecordStart).size()), nullptr, false);
    if (!object.is_object()) return std::nullopt;
    // A missing member (at) or a wrong type (get) throws a json::exception, so either rejects the
    // whole line.
    try {
        BoardRecord record;
        const std::string outcome = object.at("outcome").get<std::string>();
        if (outcome == "done") {
            record.Outcome = SlotState::Done;
        } else if (outcome == "failed") {
            record.Outcome = SlotState::Failed;
        } else if (outcome == "refused") {
            record.Outcome = SlotState::Refused;
        } else {
            return std::nullopt;
        }
        record.Code = object.at("code").get<int>();
        if (!object.at("tag").is_null()) record.Tag = object.at("tag").get<std::string>();
        record.Reason = object.at("reason").get<std::string>();
        record.Description = object.at("description").get<std::string>();
        record.Seconds = object.at("duration_s").get<double>();
        record.Ended = object.at("ended").get<std::string>();
        return SlotNews{std::nullopt, std::move(record)};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void EnableSlotNews() {
    State().enabled = true;
}

void SayWaiting() {
    State().percent.reset();
    Print(WaitingNewsLine());
}

void SayPercent(int percent) {
    NewsState& state = State();
    const auto now = std::chrono::steady_clock::now();
    if (state.percent == percent) return;
    // The time is noted only when a percent is said. For example, 10 at 0 ms is said, 11 at 150 ms
    // is dropped, and 12 at 210 ms is said; 100 is never delayed.
    if (state.percent && percent != 100 && now - state.percentAt < kPercentEvery) return;
    state.percent = percent;
    state.percentAt = now;
    Print(PercentNewsLine(percent));
}

void SayRecord(const BoardRecord& record) {
    State().percent.reset();
    Print(RecordNewsLine(record));
}

}  // namespace flash
