#pragma once
// The Write command: identification, the version gate, then erase, write and flash page by page,
// each step repeated until the device acknowledges it. One page loop for both exchange policies:
// the specified one waits a delay that adapts to the device before each read; the fast one
// (protocol/FastWrite.h) ends each exchange at its reply and only erases the image's blank pages.
#include <cstdint>
#include <string>

#include "image/ImageStatus.h"
#include "protocol/CommandResult.h"
#include "protocol/Session.h"

namespace protocol {

// Most attempts made with one frame, and the failed attempts of a whole write beyond which it
// stops.
inline constexpr int kAttemptLimit = 400;
inline constexpr int kFailureLimit = 399;

inline constexpr const char* kUnknownVersionMessage = "Невідомо що то є!";
inline constexpr const char* kSameVersionMessage = "Дана версія вже записана в прилад!";
inline constexpr const char* kNewerVersionMessage = "В прилад вже записана новіша версія!";
// A device that reports no pages, blocks or bytes, whose memory reaches past the image, or whose
// last page starts beyond the erase frame's 24-bit address, is refused before anything is erased;
// and so is one whose memory ends below the firmware's highest placed byte.
inline constexpr const char* kGeometryRefusedMessage =
    "Невідома будова пам'яті приладу,\r\nзапис неможливий!";
inline constexpr const char* kFirmwareDoesNotFitMessage =
    "Мікропрограма не вміщується в пам'ять приладу,\r\nзапис неможливий!";
inline constexpr const char* kStatusWriting = "Йде запис! Заборонено переривати!";
inline constexpr const char* kStatusWritten = "Мікропрограма : успішно завантажена в ";
inline constexpr const char* kStatusFilePrefix = image::kStatusFilePrefix;
inline constexpr const char* kStatusErrorSuffix = " - помилка";
inline constexpr const char* kCalibrationPrefix = "Автокалібровка: ";
inline constexpr const char* kEraseVerb = "Очистив";
inline constexpr const char* kWriteVerb = "Записав";
inline constexpr const char* kFlashVerb = "Прошив";
inline constexpr const char* kEraseErrorPrefix =
    "                              \r\nПомилка очистки - ";
inline constexpr const char* kWriteErrorPrefix =
    "                              \r\nПомилка запису - ";
inline constexpr const char* kFlashErrorPrefix =
    "                              \r\nПомилка прошивки - ";
inline constexpr const char* kWarningIncomplete =
    "                                               Увага!\r\nПри неповному запису можлива некоректна робота приладу!";
inline constexpr const char* kSuccessMessageStart =
    "                                         Мікропрограма успішно завантажена в ";
inline constexpr const char* kSuccessMessageEnd =
    "\r\nПісля запису необхідно провести процедуру встановлення початкових установок (при наявності)\r\n                  Після запису необхідно провести встановлення конфігурації (при наявності)";

// The highest address the erase frame can carry, plus one.
inline constexpr std::uint64_t kAddressLimit = 1u << 24;

// The Write command from identification to its end, its exchanges as the session's options
// say; every end has been reported to the user. The session holds the image.
CommandResult WriteFirmware(Session& session);

// The Write command up to its first erase: identification and the checks, a refusal reported
// (and the device reset) as the write reports it; then WouldWrite, the port closed and the device
// left in its loader, without a reset and without a word to the user.
CommandResult DryRunWrite(Session& session);

}  // namespace protocol
