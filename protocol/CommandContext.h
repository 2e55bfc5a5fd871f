#pragma once
// What the device commands work on: the main window's controls and shared state, its serial
// port, the application and the clock. The window fills one of these with references to its own
// members, so the commands stay free of any window class.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"
#include "protocol/DeviceInfo.h"
#include "protocol/WritePhase.h"
#include "serial/TBComPort.h"
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/ComboBox.h"
#include "toolkit/Form.h"
#include "toolkit/Gauge.h"
#include "toolkit/Label.h"
#include "toolkit/Memo.h"

namespace protocol {

struct CommandContext {
    toolkit::Application& Application;
    platform::Clock& Clock;
    serial::TBComPort& BComPort1;
    toolkit::Form& Form;

    toolkit::ComboBox& cbPort;
    toolkit::ComboBox& cbBaudRate;
    toolkit::Label& LabelNameOfHex;
    toolkit::Label& Label3;
    toolkit::Gauge& ProgressbarReadWrite;
    toolkit::ProgressBar& ProgressbarWrite;
    toolkit::Memo& TextTerminal;
    toolkit::Memo& MemoAbout;
    toolkit::Button& ButtonConect;
    toolkit::Button& ButtonOpenHex;
    toolkit::Button& ButtonWrite;

    std::string& FlashImage;
    // One past the highest address the image's firmware places.
    const std::uint64_t& FlashImageEnd;
    protocol::DeviceInfo& DeviceInfo;
    std::string& InfoReply;
    std::string& ReplyCode;
    std::string& ReplyText;
    std::string& CommandText;
    bool& CancelRequested;
    // How far the last write went with the device's flash.
    protocol::WritePhase& WritePhase;
    // The file last chosen in the open dialog (empty when none was), named in write errors.
    const std::string& OpenedFileName;
    // Write also a device that holds this firmware or a newer one (rework, downgrades). Only the
    // command line sets it; the window's version gate always holds.
    const bool& ForceVersion;
    // Asked between the waits of identification and once more before the first erase: true stops
    // the write there, with nothing erased. Only the command line sets it (Ctrl+C and the stop
    // signals); in the window only Ctrl+Del stops a write, once its pages run.
    const std::function<bool()>& StopRequested;
};

}  // namespace protocol
