/*
 * Builds one attempt's record from the command's result in layers: port, code, time and phase
 * always; device fields once it was identified; write figures once the write started. ResultWords
 * turns the exit code, phase and tag into the result's words. PrintWriteSummary prints the record
 * as labelled lines through PrintResult, and prints nothing for an unidentified device.
 */
#include "tools/mtr508-flash/WriteRecord.h"

#include <algorithm>
#include <cinttypes>

#include "image/ImageBytes.h"
#include "platform/Sha256.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {

WriteRecord RecordOf(const std::string& port, int exitCode, const protocol::CommandResult& result,
                     const std::string& image, double seconds, double writeSeconds) {
    WriteRecord record;
    record.Port = port;
    record.ExitCode = exitCode;
    record.Seconds = seconds;
    record.Phase = result.Phase;
    record.Identified = result.Identified;
    // Returning early leaves every device and write field at its default.
    if (!record.Identified) return record;
    const protocol::DeviceInfo& info = result.Device;
    record.Geometry = info;
    record.Description = result.Description;
    record.SpanBytes = protocol::WrittenBytes(info);
    // The hash is taken only when the image holds at least twice SpanBytes characters. Otherwise
    // SpanSha256 stays empty and the summary leaves out its sha256 line.
    if (record.SpanBytes <= image.size() / 2) {
        record.SpanSha256 = platform::Sha256Hex(image::ImageBytes(image, 0, record.SpanBytes));
    }
    record.Started = result.WriteStarted;
    // A device identified but never written keeps zero write figures, and the summary prints no
    // written, exchanges or duration lines for it.
    if (!record.Started) return record;
    record.WriteSeconds = writeSeconds;
    record.PagesWritten = result.PagesWritten;
    record.BlankPages = result.PagesOnlyErased;
    record.BytesWritten = result.BytesWritten;
    record.Exchanges = result.Exchanges;
    for (int i = 0; i < 3; ++i) record.Delays[i] = result.Delays[i];
    record.FailedAttempts = result.FailedAttempts;
    return record;
}

std::string ResultWords(const WriteRecord& r, const std::optional<std::string>& tag) {
    // An absent tag is treated like an empty one.
    const std::string named = tag ? *tag : "";
    const auto with = [&](std::string words, const std::string& more) {
        return more.empty() ? words : words + ", " + more;
    };
    const bool partly = r.Phase == protocol::WritePhase::Partial;
    // For example, kExitDevice with "no-device" gives "not found: no-device". kExitPartial with
    // "write-failed" gives "failed: partly written, write-failed". kExitSystem without a tag gives
    // "failed: nothing erased".
    switch (r.ExitCode) {
        case kExitDone: return "done";
        case kExitDevice:
            if (named == "no-device") return "not found: no-device";
            return named.empty() ? "refused" : "refused: " + named;
        case kExitRefused: return named.empty() ? "refused" : "refused: " + named;
        case kExitSystem: return named.empty() ? "failed: nothing erased" : "failed: " + named + ", nothing erased";
        case kExitPartial: return with("failed: partly written", named);
        case kExitUnrecorded: return with("written, not recorded", named);
        case kExitCancelled:
            // Only a cancellation reads the phase: Complete means written, Partial means partly
            // written, and anything else means nothing was erased.
            if (r.Phase == protocol::WritePhase::Complete) return "cancelled: written";
            return partly ? "cancelled: partly written" : "cancelled: nothing erased";
        case kExitUsage: return "usage";
        default: return named.empty() ? "failed" : "failed: " + named;
    }
}

void PrintWriteSummary(const WriteRecord& r, const std::optional<std::string>& tag) {
    // Without identification there is no device, geometry or hash to show.
    if (!r.Identified) return;
    std::string text = "device:       " + TrimmedLines(r.Description, " / ") + "\n";
    char line[256];
    std::snprintf(line, sizeof line, "loader:       %s\ngeometry:     %d pages x %d blocks x %d bytes = %" PRIu64 " bytes\n",
                  r.Geometry.LoaderVersion.c_str(), r.Geometry.PageCount, r.Geometry.BlocksPerPage,
                  r.Geometry.BlockSize, r.SpanBytes);
    text += line;
    if (r.Started) {
        std::snprintf(line, sizeof line,
                      "written:      %" PRIu64 " bytes, %d of %d pages\n"
                      "exchanges:    %lld, %d failed attempts (final delays %d.%d.%d ms)\n",
                      r.BytesWritten, r.PagesWritten, r.Geometry.PageCount, r.Exchanges, r.FailedAttempts,
                      r.Delays[0], r.Delays[1], r.Delays[2]);
        text += line;
        // The rate counts page time only, not the whole attempt. For example, 65536 bytes in 4 s
        // is 16.0 KiB/s; zero page time gives 0 instead of dividing.
        const double rate = r.WriteSeconds > 0 ? static_cast<double>(r.BytesWritten) / r.WriteSeconds / 1024 : 0;
        std::snprintf(line, sizeof line, "duration:     %.2f s (pages %.2f s, %.1f KiB/s)\n", r.Seconds,
                      r.WriteSeconds, rate);
        text += line;
    }
    if (!r.SpanSha256.empty()) text += "sha256:       " + r.SpanSha256 + " (image over the written span)\n";
    // The exit code follows the words, e.g. "result:       done (exit 0)".
    text += "result:       " + ResultWords(r, tag) + " (exit " + std::to_string(r.ExitCode) + ")";
    PrintResult(text);
}

}  // namespace flash
