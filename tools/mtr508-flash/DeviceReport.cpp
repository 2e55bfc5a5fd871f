/*
 * Builds one JSON Lines record per device attempt and appends it to a report file. ReportLine
 * reads a DeviceReport, including its embedded WriteRecord, and turns it into a single compact
 * line with keys in a fixed order; keys the attempt never reached become null. AppendReport first
 * tries to add the port's stable name, then writes the line in one append and reports failures
 * through Diagnose. UtcText, NewAttemptId and FirmwareSourceOf supply the time, attempt id and
 * firmware-source strings that callers put into the report beforehand.
 */
#include "tools/mtr508-flash/DeviceReport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/AppendFile.h"
#include "platform/SerialPortIdentity.h"
#include "tools/mtr508-flash/CommandLine.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {
namespace {

// A phase outside the three named cases also falls through to "untouched".
const char* PhaseName(protocol::WritePhase phase) {
    switch (phase) {
        case protocol::WritePhase::Partial: return "partial";
        case protocol::WritePhase::Complete: return "complete";
        case protocol::WritePhase::Untouched: break;
    }
    return "untouched";
}

}  // namespace

std::string UtcNow() {
    return UtcText(std::chrono::system_clock::now());
}

std::string UtcText(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the sub-second part is kept, since to_time_t drops it: 12.345 s past a whole second
    // gives 345 for the %03d field.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::tm* utc = std::gmtime(&seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc->tm_year + 1900, utc->tm_mon + 1,
                  utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec, static_cast<int>(millis));
    return text;
}

std::string NewAttemptId() {
    std::random_device random;
    std::string id;
    // Four 32-bit draws, each printed as exactly 8 zero-padded hex digits, give a 32-character id,
    // for example "0000002a" for a draw of 42.
    for (int i = 0; i < 4; ++i) {
        char word[9];
        std::snprintf(word, sizeof word, "%08" PRIx32, static_cast<std::uint32_t>(random()));
        id += word;
    }
    return id;
}

std::string ReportLine(const DeviceReport& report) {
    using json = nlohmann::ordered_json;
    const WriteRecord& r = report.Record;
    // ordered_json keeps keys in insertion order, so the line's key order is the order of the
    // assignments below.
    json line;
    // Schema 1: which record this is, from which program, of which attempt, when and where.
    line["schema"] = kReportSchema;
    line["tool"] = {{"name", "mtr508-flash"}, {"version", ToolVersion()}};
    line["attempt"] = report.Attempt;
    line["started"] = report.StartedUtc;
    // "ended" and "time" both carry TimeUtc.
    line["ended"] = report.TimeUtc;
    line["slot"] = report.Slot ? json(*report.Slot) : json(nullptr);
    line["engine"] = report.Fast ? "fast" : "specified";
    line["time"] = report.TimeUtc;
    line["host"] = report.Host;
    line["port"] = r.Port;
    line["port_by_id"] = report.PortById ? json(*report.PortById) : json(nullptr);
    line["loader"] = r.Identified ? json(r.Geometry.LoaderVersion) : json(nullptr);
    line["geometry"] = r.Identified ? json{{"pages", r.Geometry.PageCount},
                                           {"blocks_per_page", r.Geometry.BlocksPerPage},
                                           {"block_size", r.Geometry.BlockSize},
                                           {"bytes", r.SpanBytes}}
                                    : json(nullptr);
    line["description"] = r.Identified ? json(r.Description) : json(nullptr);
    // An empty span hash means no hash is known and becomes null; the same value fills both
    // "sha256" and "span_sha256".
    const json span = r.SpanSha256.empty() ? json(nullptr) : json(r.SpanSha256);
    const auto& firmware = report.Firmware;
    line["firmware"] = {{"source", report.FirmwareSource},
                        {"sha256", span},
                        {"file_sha256", firmware ? json(firmware->FileSha256) : json(nullptr)},
                        {"image_sha256", firmware ? json(firmware->ImageSha256) : json(nullptr)},
                        {"span_sha256", span},
                        {"end", firmware ? json(firmware->End) : json(nullptr)},
                        {"version", firmware ? json(firmware->Version) : json(nullptr)}};
    line["forced"] = report.Forced;
    line["written"] = r.Phase == protocol::WritePhase::Complete;  // every page acknowledged
    line["phase"] = PhaseName(r.Phase);
    line["bytes_written"] = r.BytesWritten;
    line["pages_written"] = r.PagesWritten;
    line["blank_pages"] = r.BlankPages;
    line["exchanges"] = r.Exchanges;
    line["failed_attempts"] = r.FailedAttempts;
    // Delays is indexed in the order erase, write, flash.
    line["final_delays_ms"] = {{"erase", r.Delays[0]}, {"write", r.Delays[1]}, {"flash", r.Delays[2]}};
    line["duration_s"] = r.Seconds;
    line["write_s"] = r.WriteSeconds;
    line["result"] = {{"code", r.ExitCode},
                      {"name", ExitCodeName(r.ExitCode)},
                      {"tag", report.Tag ? json(*report.Tag) : json(nullptr)},
                      {"phase", PhaseName(r.Phase)}};
    line["status"] = report.Status;
    line["messages"] = report.Messages;
    // Texts that are not UTF-8 (a description in another code page) are replaced, not refused.
    return line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string FirmwareSourceOf(const std::optional<std::string>& hex) {
    if (!hex) return "built-in";
    // UTF-8 both ways: a narrow path is in the ANSI code page on Windows.
    const std::u8string absolute =
        std::filesystem::absolute(std::filesystem::path(std::u8string(hex->begin(), hex->end()))).u8string();
    return std::string(absolute.begin(), absolute.end());
}

// The report is taken by value, so filling PortById here leaves the caller's copy unchanged.
// Returns nullopt once the line is appended, otherwise the error text.
std::optional<std::string> AppendReport(const std::string& file, DeviceReport report) {
    // The port's stable name, where the system gives one (a USB adapter's /dev/serial/by-id link).
    try {
        const auto identity = platform::DescribeSerialPorts({report.Record.Port});
        // Only the first link of the first described port is used; with no links, PortById keeps
        // whatever the caller set.
        if (!identity.empty() && !identity.front().links.empty()) report.PortById = identity.front().links.front();
    } catch (const std::exception& error) {
        Diagnose(Severity::Note, "port-identity", error.what());  // the record goes on without it
    }
    try {
        // The line is built before the append, so a failure in ReportLine is caught and reported
        // the same way as a write failure.
        platform::AppendToFile(file, ReportLine(report));
        return std::nullopt;
    } catch (const std::exception& error) {
        Diagnose(Severity::Error, "report", error.what());
        return error.what();
    }
}

}  // namespace flash
