#include "tools/mtr508-flash/WriteRecord.h"

#include <algorithm>
#include <cinttypes>

#include "image/ImageBytes.h"
#include "platform/Sha256.h"
#include "protocol/WriteFirmware.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/ExitCodes.h"

namespace flash {
namespace {

// "Автокалібровка: 3.0.12" as its three numbers.
void ReadDelays(const std::string& caption, int (&delays)[3]) {
    const std::string prefix = protocol::kCalibrationPrefix;
    if (caption.rfind(prefix, 0) != 0) return;
    std::sscanf(caption.c_str() + prefix.size(), "%d.%d.%d", &delays[0], &delays[1], &delays[2]);
}

long long CountExchanges(const std::string& log) {
    long long count = 0;
    for (const char* verb : {protocol::kEraseVerb, protocol::kWriteVerb, protocol::kFlashVerb}) {
        const std::string line = std::string("\n") + verb;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    }
    return count;
}

}  // namespace

CommandWatch::CommandWatch(app::TMainForm& form, bool printStatus)
    : form_(form), printStatus_(printStatus), shown_(form.LabelNameOfHex.Caption()) {
    form_.LabelNameOfHex.SetPeer(this);
}

CommandWatch::~CommandWatch() {
    form_.LabelNameOfHex.SetPeer(nullptr);
}

void CommandWatch::Changed(toolkit::Control&) {
    const std::string& caption = form_.LabelNameOfHex.Caption();
    if (caption == shown_) return;
    shown_ = caption;
    if (caption == protocol::kStatusWriting && !writing_) {
        writing_ = true;
        writeStart_ = SteadyClock::now();
        description_ = form_.MemoAbout.Text();
    }
    if (printStatus_) PrintResult(caption);
}

WriteRecord CommandWatch::Finish(const std::string& port, int exitCode) const {
    WriteRecord record;
    record.Port = port;
    record.ExitCode = exitCode;
    const auto now = SteadyClock::now();
    record.Seconds = std::chrono::duration<double>(now - start_).count();
    const protocol::DeviceInfo& info = form_.DeviceInfo;
    record.Phase = form_.WritePhase;
    record.Identified = form_.ReplyCode == protocol::kIdentifyReplyCode;
    if (!record.Identified) return record;
    record.Geometry = info;
    record.Description = writing_ ? description_ : form_.MemoAbout.Text();
    record.SpanBytes = protocol::WrittenBytes(info);
    const std::size_t imageBytes = form_.FlashImage.size() / 2;
    if (record.SpanBytes <= imageBytes) {
        record.SpanSha256 = platform::Sha256Hex(image::ImageBytes(form_.FlashImage, 0, record.SpanBytes));
    }
    record.Started = writing_;
    if (!writing_) return record;
    record.WriteSeconds = std::chrono::duration<double>(now - writeStart_).count();
    const bool complete = form_.WritePhase == protocol::WritePhase::Complete;
    record.PagesWritten =
        complete ? info.PageCount : static_cast<int>(std::max<std::int64_t>(0, form_.ProgressbarReadWrite.Progress()));
    record.BytesWritten = complete ? record.SpanBytes
                                   : static_cast<std::uint64_t>(record.PagesWritten) * info.BlocksPerPage *
                                         static_cast<std::uint64_t>(info.BlockSize);
    record.Exchanges = CountExchanges(form_.MemoAbout.Text());
    ReadDelays(form_.Label3.Caption(), record.Delays);
    record.FailedAttempts = record.Delays[0] + record.Delays[1] + record.Delays[2];
    return record;
}

void PrintWriteSummary(const WriteRecord& r) {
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
        const double rate = r.WriteSeconds > 0 ? static_cast<double>(r.BytesWritten) / r.WriteSeconds / 1024 : 0;
        std::snprintf(line, sizeof line, "duration:     %.2f s (pages %.2f s, %.1f KiB/s)\n", r.Seconds,
                      r.WriteSeconds, rate);
        text += line;
    }
    if (!r.SpanSha256.empty()) text += "sha256:       " + r.SpanSha256 + " (image over the written span)\n";
    text += std::string("result:       ") + ExitCodeName(r.ExitCode) + " (exit " + std::to_string(r.ExitCode) + ")";
    PrintResult(text);
}

}  // namespace flash
