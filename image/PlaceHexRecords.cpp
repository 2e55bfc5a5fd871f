/*
 * Copies a firmware text's data records into the image's hex text, line by line. The base that a
 * SetBase record gives holds for the records after it. Lines that do not start with a colon are
 * skipped. An end-of-file record ends the pass early, while a start linear address record or a
 * faulty record refuses the text and returns false.
 */
#include "image/PlaceHexRecords.h"

#include <algorithm>
#include <cstring>

#include "image/HexRecord.h"
#include "image/LineRefusal.h"

namespace image {

bool PlaceHexRecords(const ImageBuild& build, BuildGauge& gauge, const FirmwareLines& lines, SlicedPump& pump) {
    gauge.SetMaxValue(static_cast<std::int64_t>(lines.Count()) - 1);
    gauge.SetProgress(0);
    std::uint64_t base = 0;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        // The first line pumps at once and starts the slice; later lines pump only once a slice
        // has passed.
        if (i == 0) pump.Pump();
        else pump.Tick();
        const std::string_view line = lines.Text[i];
        if (line.empty() || line[0] != ':') continue;
        const RecordAction action = DecodeRecord(line, base, FieldReading::Raise);
        switch (action.kind) {
            case RecordAction::EndOfFile:
                return true;
            case RecordAction::SetBase:
                base = action.address;
                break;
            case RecordAction::StartLinearAddress:
                RefuseLine(build, gauge, kStartLinearAddressFound, i + 1, lines.Shown[i]);
                return false;
            case RecordAction::Data:
                // DecodeRecord gives Data only for hex digits that lie inside the image.
                if (action.count > 0) {
                    // The image holds two hex characters per byte, so the data characters are
                    // copied as they stand: address 0x10 with 4 bytes fills characters 0x20 to
                    // 0x27.
                    std::memcpy(build.FlashImage.data() + 2 * action.address, line.data() + kDataPosition - 1,
                                2 * action.count);
                    // FlashImageEnd stays one past the highest byte placed: 0x10 + 4 gives 0x14.
                    build.FlashImageEnd = std::max<std::uint64_t>(build.FlashImageEnd, action.address + action.count);
                }
                break;
            case RecordAction::Incomplete:
            case RecordAction::BadData:
            case RecordAction::OutOfImage:
                RefuseLine(build, gauge, RecordFault(action.kind), i + 1, lines.Shown[i]);
                return false;
            case RecordAction::Nothing:
            case RecordAction::Unreadable:  // not given when fields are read raising
                break;
        }
        // Only lines that begin with a colon reach this step, so skipped lines add no progress.
        gauge.AddProgress(1);
    }
    return true;
}

}  // namespace image
