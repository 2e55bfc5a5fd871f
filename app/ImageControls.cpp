/*
 * Adapts the window's memo, gauge, Write button and application to the observer interface of
 * image::BuildFlashImage. Build reads the memo's current text and passes itself as the observer,
 * so each callback of the build becomes one call on a control or on the application.
 */
#include "app/ImageControls.h"

#include "image/BuildFlashImage.h"

namespace app {

bool ImageControls::Build(std::string& image, std::uint64_t& imageEnd, platform::Clock& clock) {
    const std::string text = text_.Text();
    return image::BuildFlashImage({*this, text, image, imageEnd, clock});
}

void ImageControls::Pump() {
    application_.ProcessMessages();
}

void ImageControls::Attention() {
    application_.BringToFront();
}

void ImageControls::TextUpperCased(const std::string& text) {
    text_.SetText(text);
}

void ImageControls::GaugeMaximum(std::int64_t maximum) {
    gauge_.SetMaxValue(maximum);
}

void ImageControls::GaugeProgress(std::int64_t progress) {
    gauge_.SetProgress(progress);
}

void ImageControls::Beeped(std::uint32_t type) {
    application_.MessageBeep(type);
}

// The refusal kind is dropped; only its message reaches the message box.
void ImageControls::Refused(image::TextRefusal, const std::string& message) {
    application_.ShowMessage(message);
}

void ImageControls::WriteAllowed(bool allowed) {
    write_.SetEnabled(allowed);
}

}  // namespace app
