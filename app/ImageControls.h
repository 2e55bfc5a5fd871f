#pragma once
// The window's controls that show building the image: the memo that holds the firmware text, the
// gauge of the passes, the Write button that a whole image enables, and the application's pump,
// sounds and message boxes.
#include <cstdint>
#include <string>

#include "image/BuildObserver.h"
#include "platform/Clock.h"
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Gauge.h"
#include "toolkit/Memo.h"

namespace app {

class ImageControls : public image::BuildObserver {
public:
    ImageControls(toolkit::Application& application, toolkit::Memo& text, toolkit::Gauge& gauge, toolkit::Button& write)
        : application_(application), text_(text), gauge_(gauge), write_(write) {}

    // Builds the image from the memo's text (image::BuildFlashImage), shown on the controls.
    bool Build(std::string& image, std::uint64_t& imageEnd, platform::Clock& clock = platform::RealClock());

    void Pump() override;
    void Attention() override;
    void TextUpperCased(const std::string& text) override;
    void GaugeMaximum(std::int64_t maximum) override;
    void GaugeProgress(std::int64_t progress) override;
    void Beeped(std::uint32_t type) override;
    void Refused(image::TextRefusal refusal, const std::string& message) override;
    void WriteAllowed(bool allowed) override;

private:
    toolkit::Application& application_;
    toolkit::Memo& text_;
    toolkit::Gauge& gauge_;
    toolkit::Button& write_;
};

}  // namespace app
