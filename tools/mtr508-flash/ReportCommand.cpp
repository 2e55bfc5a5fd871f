// mtr508-flash report: reads the records that write --report appends (JSON Lines, one object per
// device attempt) and sums them up per slot, or per port where a record names no slot.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ReadFileBytes.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {
namespace {

using json = nlohmann::ordered_json;

// The figures of one slot (or port), or of them all.
struct Tally {
    std::optional<std::string> Slot;
    std::string Port;
    int Attempts = 0;
    int Written = 0;
    int Refused = 0;    // exit 1 or 3: the device or the firmware refused before anything was erased
    int Partial = 0;    // exit 5
    int Cancelled = 0;  // exit 130
    int Failed = 0;     // any other non-zero code
    std::vector<double> WrittenSeconds;
    std::vector<std::string> Firmware;  // the hashes seen, in the order first seen

    void Add(const json& record);
};

// The member, or null when the object has none (or is no object).
const json& Member(const json& object, const char* key) {
    static const json kNull;
    if (!object.is_object()) return kNull;
    const auto found = object.find(key);
    return found == object.end() ? kNull : *found;
}

// A string member, or nothing when it is missing or not a string.
std::optional<std::string> Text(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Written: the write ended with 0, or with 6 (written, its log lost), and its pages were all
// acknowledged. Older records carry the phase at the top level; the oldest only the code.
bool WrittenRecord(const json& record, int code) {
    if (code != kExitDone && code != kExitUnrecorded) return false;
    std::optional<std::string> phase = Text(Member(record, "result"), "phase");
    if (!phase) phase = Text(record, "phase");
    return phase ? *phase == "complete" : code == kExitDone;
}

void Tally::Add(const json& record) {
    ++Attempts;
    const int code = Member(record, "result")["code"].get<int>();
    if (WrittenRecord(record, code)) {
        ++Written;
        const auto seconds = record.find("duration_s");
        if (seconds != record.end() && seconds->is_number()) WrittenSeconds.push_back(seconds->get<double>());
    } else if (code == 1 || code == 3) {
        ++Refused;
    } else if (code == 5) {
        ++Partial;
    } else if (code == 130) {
        ++Cancelled;
    } else if (code != 0) {
        ++Failed;
    }
    // The image's own hash where the record has one, else the hash of the written span.
    std::optional<std::string> hash = Text(Member(record, "firmware"), "image_sha256");
    if (!hash) hash = Text(Member(record, "firmware"), "sha256");
    if (hash && std::find(Firmware.begin(), Firmware.end(), *hash) == Firmware.end()) Firmware.push_back(*hash);
}

// What makes a line a record this command can count: an object with the port and the exit code.
bool IsRecord(const json& record) {
    if (!record.is_object() || !Text(record, "port")) return false;
    const auto result = record.find("result");
    if (result == record.end() || !result->is_object()) return false;
    const auto code = result->find("code");
    return code != result->end() && code->is_number_integer();
}

// How a record begins: schema 1's, and the older records' without a schema. A text inside a
// record has its quotes escaped, so a head is found only where a record begins.
constexpr std::string_view kRecordHeads[] = {R"({"schema":)", R"({"time":)"};

// The line cut where a record begins after its start: a record appended by a version that did
// not start it on a fresh line follows the piece of a cut record on the same line.
std::vector<std::string_view> Pieces(std::string_view line) {
    std::vector<std::size_t> starts{0};
    for (const std::string_view head : kRecordHeads) {
        for (std::size_t at = line.find(head, 1); at != std::string_view::npos; at = line.find(head, at + 1)) {
            starts.push_back(at);
        }
    }
    std::sort(starts.begin(), starts.end());
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
        pieces.push_back(line.substr(starts[i], end - starts[i]));
    }
    return pieces;
}

// What a piece of a line holds.
enum class PieceKind {
    Record,    // a record
    Cut,       // the beginning of a record whose append never ended (a power cut, a full disk)
    NoRecord,  // JSON, but no record
    NoJson,
};

// The piece read once. Zeros after its text (or alone) are what a file system leaves of an append
// it lengthened the file for but never filled: the text before them is judged.
PieceKind Read(std::string_view piece, json& record) {
    const std::size_t end = piece.find_last_not_of('\0');
    if (end == std::string_view::npos) return PieceKind::Cut;
    piece = piece.substr(0, end + 1);
    try {
        record = json::parse(piece);
        return IsRecord(record) ? PieceKind::Record : PieceKind::NoRecord;
    } catch (const json::parse_error& error) {
        // An object whose text ended where the object went on.
        return piece.front() == '{' && error.byte > piece.size() ? PieceKind::Cut : PieceKind::NoJson;
    }
}

// A line with nothing but blanks.
bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Adds the record to its slot's figures (or its port's, when it names no slot) and to the total.
void Count(const json& record, std::vector<Tally>& slots, Tally& total) {
    const std::optional<std::string> slot = Text(record, "slot");
    const std::string port = *Text(record, "port");
    auto found = std::find_if(slots.begin(), slots.end(), [&](const Tally& t) {
        return slot ? t.Slot == slot : !t.Slot && t.Port == port;
    });
    if (found == slots.end()) {
        slots.push_back({});
        found = slots.end() - 1;
        found->Slot = slot;
    }
    found->Port = port;
    found->Add(record);
    total.Add(record);
}

// The nearest-rank percentile of the values (0 < percent <= 100), or nothing when there are none.
std::optional<double> Percentile(std::vector<double> values, double percent) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// written / attempts in per cent, to a tenth.
std::optional<double> Yield(const Tally& tally) {
    if (tally.Attempts == 0) return std::nullopt;
    return std::round(1000.0 * tally.Written / tally.Attempts) / 10.0;
}

json Number(std::optional<double> value) { return value ? json(*value) : json(nullptr); }

json Figures(const Tally& tally) {
    json object;
    object["attempts"] = tally.Attempts;
    object["written"] = tally.Written;
    object["refused"] = tally.Refused;
    object["partial"] = tally.Partial;
    object["cancelled"] = tally.Cancelled;
    object["failed"] = tally.Failed;
    object["yield"] = Number(Yield(tally));
    object["median_s"] = Number(Percentile(tally.WrittenSeconds, 50));
    object["p95_s"] = Number(Percentile(tally.WrittenSeconds, 95));
    object["firmware_sha256"] = tally.Firmware;
    return object;
}

std::string Fixed(std::optional<double> value, const char* format) {
    if (!value) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

// The hashes, each by its first 12 digits.
std::string ShortHashes(const std::vector<std::string>& hashes) {
    std::string text;
    for (const auto& hash : hashes) {
        if (!text.empty()) text += ',';
        text.append(hash, 0, 12);
    }
    return text.empty() ? "-" : text;
}

void PrintTable(const std::vector<Tally>& slots, const Tally& total) {
    std::size_t width = 5;
    for (const auto& slot : slots) width = std::max(width, slot.Slot.value_or(slot.Port).size());
    const auto row = [&](const std::string& name, const Tally& tally) {
        char line[512];
        std::snprintf(line, sizeof line, "%-*s %8d %7d %7d %7d %9d %6d %6s %8s %8s  %s", static_cast<int>(width),
                      name.c_str(), tally.Attempts, tally.Written, tally.Refused, tally.Partial, tally.Cancelled,
                      tally.Failed, Fixed(Yield(tally), "%.1f%%").c_str(),
                      Fixed(Percentile(tally.WrittenSeconds, 50), "%.1f").c_str(),
                      Fixed(Percentile(tally.WrittenSeconds, 95), "%.1f").c_str(), ShortHashes(tally.Firmware).c_str());
        std::cout << line << "\n";
    };
    char head[512];
    std::snprintf(head, sizeof head, "%-*s %8s %7s %7s %7s %9s %6s %6s %8s %8s  %s", static_cast<int>(width), "SLOT",
                  "ATTEMPTS", "WRITTEN", "REFUSED", "PARTIAL", "CANCELLED", "FAILED", "YIELD", "MEDIAN_S", "P95_S",
                  "FIRMWARE");
    std::cout << head << "\n";
    for (const auto& slot : slots) row(slot.Slot.value_or(slot.Port), slot);
    row("total", total);
    std::cout << std::flush;
}

}  // namespace

int ReportCommand(const Invocation& invocation) {
    std::vector<Tally> slots;
    Tally total;
    bool invalid = false;
    for (const auto& file : invocation.ReportFiles) {
        std::string text;
        try {
            text = platform::ReadFileBytes(file);
        } catch (const std::exception& error) {
            Diagnose(Severity::Error, "file", file + ": " + error.what());
            return kExitSystem;
        }
        std::size_t number = 0;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t feed = text.find('\n', start);
            const bool last = feed == std::string::npos;
            std::string_view line = std::string_view(text).substr(start, last ? std::string::npos : feed - start);
            start = last ? text.size() : feed + 1;
            ++number;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (Blank(line)) continue;
            const std::string where = file + ":" + std::to_string(number) + ": ";
            // A record whose append was cut short (a power cut, a full disk) is left out wherever it
            // is; the next append starts on a fresh line (or, from older versions, right after it).
            std::vector<std::string_view> pieces = Pieces(line);
            if (pieces.size() > 1 && json::accept(line)) pieces = {line};  // one value, whatever it holds
            for (const std::string_view piece : pieces) {
                json record;
                switch (Read(piece, record)) {
                    case PieceKind::Record: Count(record, slots, total); break;
                    case PieceKind::Cut:
                        Diagnose(Severity::Warning, "report-torn", where + "a record cut short; it is left out");
                        break;
                    case PieceKind::NoRecord:
                        Diagnose(Severity::Error, "report-invalid", where + "not a device record");
                        invalid = true;
                        break;
                    case PieceKind::NoJson:
                        Diagnose(Severity::Error, "report-invalid", where + "not a JSON object");
                        invalid = true;
                        break;
                }
            }
        }
    }
    if (invalid) return kExitSystem;

    if (invocation.Json) {
        json out;
        out["slots"] = json::array();
        for (const auto& slot : slots) {
            json object;
            object["slot"] = slot.Slot ? json(*slot.Slot) : json(nullptr);
            object["port"] = slot.Port;
            object.update(Figures(slot));
            out["slots"].push_back(object);
        }
        out["total"] = Figures(total);
        std::cout << out.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
    } else {
        PrintTable(slots, total);
    }
    return kExitDone;
}

}  // namespace flash
