/*
 * Gives DecodeRecord's record faults their messages and refuses a text. Every refusal beeps,
 * reports through the build's observer and puts the gauge back to 0. A line's refusal also names
 * the line's number and its shown text.
 */
#include "image/LineRefusal.h"

namespace image {

const char* RecordFault(RecordAction::Kind kind) {
    switch (kind) {
        case RecordAction::Incomplete:
            return kIncompleteRecord;
        case RecordAction::BadData:
            return kBadDataCharacters;
        case RecordAction::OutOfImage:
            return kAddressOutOfImage;
        // Any other kind is no fault, so it has no message.
        default:
            return nullptr;
    }
}

void RefuseText(const ImageBuild& build, BuildGauge& gauge, TextRefusal refusal, const std::string& message) {
    build.Observer.Beeped(0x10);
    build.Observer.Refused(refusal, message);
    gauge.SetProgress(0);
}

void RefuseLine(const ImageBuild& build, BuildGauge& gauge, const char* fault, std::size_t lineNumber,
                const std::string& shownLine) {
    RefuseText(build, gauge, TextRefusal::Fault, fault + std::to_string(lineNumber) + "!" + " (" + shownLine + ")");
}

}  // namespace image
