/*
 * Builds the firmware image a run writes and checks it against hashes handed in, before any device
 * is touched. BuildFirmware first builds the built-in firmware, then, when --hex is given,
 * rebuilds the same Firmware from that file's bytes or a station's copy. RunFirmware keeps the
 * first accepted build in a function-local static, so later calls in the process share it. The two
 * Check functions each call RunFirmware and compare the resulting Identity. Refusals and caught
 * exceptions both come back as exit codes.
 */
#include "tools/mtr508-flash/RunFirmware.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "image/BuildFlashImage.h"
#include "image/ImageStatus.h"
#include "image/LoadHexFile.h"
#include "resources/BuiltInFirmware.h"
#include "tools/mtr508-flash/Diagnostics.h"

namespace flash {

bool BuildFirmwareImage(ConsoleObserver& observer, const std::string& text, std::string& image, std::uint64_t& end) {
    return image::BuildFlashImage(
        {.Observer = observer, .Text = text, .FlashImage = image, .FlashImageEnd = end, .RefuseDamagedRecords = true});
}

std::optional<int> BuildFirmware(const std::optional<std::string>& hex, const std::optional<std::string>& copy,
                                 ConsoleObserver& observer, Firmware& firmware) {
    try {
        const std::string_view builtIn = resources::BuiltInFirmwareText();
        // The built-in text is built even when --hex is given; if it is refused, the file is never
        // read.
        if (!BuildFirmwareImage(observer, std::string(builtIn), firmware.Image, firmware.End)) return kExitRefused;
        firmware.Status = image::kStatusReady;
        if (!hex) {
            // With no --hex, the identity is taken from the built-in text.
            firmware.Identity = IdentityOf(hex, builtIn, firmware.Image, firmware.End);
            return std::nullopt;
        }
        // The copy is read in place of the --hex file, but --hex still names the firmware in
        // Status and Identity.
        firmware.FileBytes = image::ReadHexFileBytes(copy.value_or(*hex));
        // A worker's copy is its alone and read once: it goes now, so that none is left behind by
        // a station ended from outside before it could remove it (the station tries too).
        if (copy) {
            std::error_code ignored;
            // Removal errors are ignored. The copy goes before its bytes are built, so a refused
            // build does not leave it behind.
            std::filesystem::remove(std::filesystem::path(std::u8string(copy->begin(), copy->end())), ignored);
        }
        const std::string& bytes = firmware.FileBytes;
        // This second build overwrites the Image and End of the built-in build.
        if (!BuildFirmwareImage(observer, image::HexTextOf(bytes), firmware.Image, firmware.End)) {
            return kExitRefused;
        }
        firmware.Status = image::OpenedStatus(*hex);
        firmware.Identity = IdentityOf(hex, bytes, firmware.Image, firmware.End);
        return std::nullopt;
    } catch (const std::exception& error) {
        observer.Error(error);
        // The exit code comes from the error the observer just recorded.
        return ExitCodeOfFirmwareError(observer.LastError());
    }
}

std::optional<int> RunFirmware(const Invocation& invocation, ConsoleObserver& observer, const Firmware*& firmware) {
    // Lives for the whole process and is never reset.
    static std::unique_ptr<Firmware> built;
    if (!built) {
        auto made = std::make_unique<Firmware>();
        // The build goes into a fresh object and is stored only once accepted, so after a refusal
        // built stays empty and the next call builds again.
        if (const auto refused = BuildFirmware(invocation.Hex, invocation.FirmwareCopy, observer, *made)) return refused;
        built = std::move(made);
    }
    firmware = built.get();
    return std::nullopt;
}

std::optional<int> CheckHandedOverFirmware(const Invocation& invocation) {
    if (!invocation.FirmwareSha256) return std::nullopt;
    ConsoleObserver observer;
    const Firmware* firmware = nullptr;
    if (const auto refused = RunFirmware(invocation, observer, firmware)) return refused;
    // Only the image hash is compared, so file bytes that differ but build the same image pass.
    if (firmware->Identity.ImageSha256 == *invocation.FirmwareSha256) return std::nullopt;
    Diagnose(Severity::Error, "firmware-changed",
             "The firmware handed over (" + invocation.FirmwareCopy.value_or("built-in") +
                 ") is not the one the station read: its image's SHA-256 is " + firmware->Identity.ImageSha256 +
                 ", not " + *invocation.FirmwareSha256 + ". No device was touched.");
    return kExitRefused;
}

std::optional<int> CheckFirmwareLock(const Invocation& invocation) {
    if (!invocation.ExpectSha256) return std::nullopt;
    ConsoleObserver observer;
    const Firmware* firmware = nullptr;
    if (const auto refused = RunFirmware(invocation, observer, firmware)) return refused;
    const FirmwareIdentity& identity = firmware->Identity;
    if (IsExpected(identity, *invocation.ExpectSha256)) return std::nullopt;
    // The message quotes both the file and the image hash, since neither matched the expected one.
    Diagnose(Severity::Error, "firmware-mismatch",
             "The firmware (" + identity.Source + ") is not the one expected: its file's SHA-256 is " +
                 identity.FileSha256 + " and its image's " + identity.ImageSha256 + ", neither is " +
                 *invocation.ExpectSha256 + " (--expect-sha256).");
    return kExitRefused;
}

}  // namespace flash
