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
        default:
            return nullptr;
    }
}

void RefuseText(const ImageBuild& build, const std::string& message) {
    build.Application.MessageBeep(0x10);
    build.Application.ShowMessage(message);
    build.Gauge.SetProgress(0);
}

void RefuseLine(const ImageBuild& build, const char* fault, std::size_t lineNumber, const std::string& shownLine) {
    RefuseText(build, fault + std::to_string(lineNumber) + "!" + " (" + shownLine + ")");
}

}  // namespace image
