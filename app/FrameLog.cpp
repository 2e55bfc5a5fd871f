/*
 * Appends one memo line per sent frame: the verb, then the frame unchanged.
 */
#include "app/FrameLog.h"

#include <string>

namespace app {

void LogSentFrame(toolkit::Memo& memo, std::string_view verb, std::string_view frame) {
    std::string line(verb);
    line.append(frame);
    memo.AddLine(line);
}

}  // namespace app
