#pragma once
// What building the image tells as it runs: the firmware text as the build reads it, the gauge
// of its passes, the sounds, a refusal of the text with its message, and whether the image may
// now be written. The window sets its controls from these; the command line prints them.
#include <cstdint>
#include <string>

namespace image {

// Why a firmware text was refused.
enum class TextRefusal {
    Fault,   // a line at fault (parity, checksum, a start linear address record, a record fault)
    NoData,  // its records place no byte
    DamagedRecord,  // a line that is no record looks like a damaged one (ImageBuild::RefuseDamagedRecords)
};

class BuildObserver {
public:
    virtual ~BuildObserver() = default;

    // A point at which the person's keys and clicks are handled (once per time slice of a pass).
    virtual void Pump() {}
    virtual void Attention() {}
    // The text upper-cased, as the passes read it.
    virtual void TextUpperCased(const std::string& text) { (void)text; }
    // The gauge of the passes: its maximum set, its progress set (both as a gauge of 0 .. maximum
    // keeps them).
    virtual void GaugeMaximum(std::int64_t maximum) { (void)maximum; }
    virtual void GaugeProgress(std::int64_t progress) { (void)progress; }
    // A system sound by its message-beep type.
    virtual void Beeped(std::uint32_t type) { (void)type; }
    virtual void Refused(TextRefusal refusal, const std::string& message) { (void)refusal, (void)message; }
    // The image holds the whole firmware (true) or no longer does (false).
    virtual void WriteAllowed(bool allowed) { (void)allowed; }
};

}  // namespace image
