#include "image/CheckHexText.h"

#include "image/HexByteSum.h"
#include "image/HexRecord.h"
#include "image/HexRecordFields.h"
#include "image/LineRefusal.h"
#include "image/NoRecordLines.h"

namespace image {
namespace {

// The placing as far as it will get: the base address in force, whether the placing reaches
// the next line (it stops at the end-of-file record, at a start linear address record and at a
// field that is not a number), whether it stops on a fault of its own, and whether it places a
// byte.
struct PlacementWalk {
    std::uint64_t base = 0;
    bool reaching = true;
    bool stopsOnFault = false;
    bool placesData = false;

    // The fault that placing this record line would meet, or nothing.
    const char* Step(std::string_view line) {
        if (!reaching) return nullptr;
        const RecordAction action = DecodeRecord(line, base, FieldReading::Report);
        switch (action.kind) {
            case RecordAction::EndOfFile:
                reaching = false;
                return nullptr;
            case RecordAction::StartLinearAddress:
            case RecordAction::Unreadable:
                reaching = false;
                stopsOnFault = true;
                return nullptr;
            case RecordAction::SetBase:
                base = action.address;
                return nullptr;
            case RecordAction::Data:
                placesData = placesData || action.count > 0;
                return nullptr;
            default:
                return RecordFault(action.kind);
        }
    }

    // The placing would end without a fault and with nothing placed: an image of erased flash.
    bool PlacesNothing() const { return !stopsOnFault && !placesData; }
};

}  // namespace

bool CheckHexText(const ImageBuild& build, BuildGauge& gauge, const FirmwareLines& lines, SlicedPump& pump) {
    gauge.SetMaxValue(static_cast<std::int64_t>(lines.Count()) - 1);
    gauge.SetProgress(0);
    PlacementWalk walk;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        if (i == 0) pump.Pump();
        else pump.Tick();
        const std::string_view line = lines.Text[i];
        if (!line.empty() && line[0] == ':') {
            const std::string_view body = line.substr(1);
            if (body.size() % 2 != 0) {
                RefuseLine(build, gauge, kParityFault, i + 1, lines.Shown[i]);
                return false;
            }
            const std::size_t checked = body.size() >= 2 ? body.size() - 2 : 0;
            const std::uint32_t stored = ConvertHexField(body.substr(checked));
            const std::uint32_t sum = HexValue(HexByteSum(body.substr(0, checked))).value_or(0);
            if ((256 - sum) % 256 != stored) {
                RefuseLine(build, gauge, kChecksumFault, i + 1, lines.Shown[i]);
                return false;
            }
            if (const char* fault = walk.Step(line)) {
                RefuseLine(build, gauge, fault, i + 1, lines.Shown[i]);
                return false;
            }
        } else if (build.RefuseDamagedRecords) {
            const auto kind = NoRecordOf(line);
            if (kind && LooksLikeDamagedRecord(*kind)) {
                RefuseText(build, gauge, TextRefusal::DamagedRecord, DamagedRecordMessage(i + 1, *kind, lines.Shown[i]));
                return false;
            }
        }
        gauge.AddProgress(1);
    }
    if (walk.PlacesNothing()) {
        RefuseText(build, gauge, TextRefusal::NoData, kNoFirmwareData);
        return false;
    }
    return true;
}

}  // namespace image
