// mtr508-sim: a simulated MT-R508 bootloader on a pseudo-terminal, for tests and ./run.
// It answers the bootloader's frames, keeps the device's flash, and misbehaves on request:
// late, lost, split or garbled answers, a busy device that loses frames or keeps them and answers
// them late in a burst, a hang-up after a number of frames.

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <optional>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sstream>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Sha256.h"

#include "tools/mtr508-sim/PacedLine.h"
#include "tools/mtr508-sim/PseudoTerminal.h"
#include "tools/mtr508-sim/SimDevice.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// A bad command line ends with kExitUsage, and a failure to set up the signal descriptor or the
// simulator ends with kExitFailure. A run that ends by hang-up or signal returns 0 from Finish.
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

constexpr const char* kUsage =
    "usage: mtr508-sim --link PATH [options]\n"
    "  --link PATH             symbolic link to the pseudo-terminal (replaced; removed at exit)\n"
    "  --blocks-per-page N     write blocks in an erase page, 0..255 (default 4)\n"
    "  --block-size N          bytes in a write block, 0..255 (default 128)\n"
    "  --pages N               erase pages, 0..65535 (default 128)\n"
    "  --loader XX             bootloader version, two upper-case hex digits (default 02)\n"
    "  --describe TEXT         the device's description, sent as given (default 171001)\n"
    "  --answer-after MS[:SPREAD]\n"
    "                          wait before every answer MS ms, and with SPREAD up to SPREAD ms\n"
    "                          more, drawn per answer; an answer never overtakes the one before\n"
    "                          it (each 0..60000, default 0)\n"
    "  --busy-ms N             after each frame it hears the device works N ms, 0..60000, and\n"
    "                          frames that end meanwhile are lost (default 0)\n"
    "  --busy-on CODE          only frames of that command code (two upper-case hex digits: 02\n"
    "                          identify, ...) make the device work --busy-ms (default: every frame)\n"
    "  --busy-keep             frames that end while the device works are kept, not lost: when the\n"
    "                          work ends it answers each of them, in order, in one burst\n"
    "  --line-rate BAUD        pace the line as a serial line of that rate, 10 bits a character:\n"
    "                          a frame is heard when its last character would have arrived, an\n"
    "                          answer arrives when its last character would have been sent, one\n"
    "                          character at a time in each direction (default: no pacing)\n"
    "  --usb-latency MS        hold answers as a USB adapter's latency timer does: an answer\n"
    "                          reaches the host at the next tick of a timer of that period,\n"
    "                          1..255 ms (default: no holding)\n"
    "  --fill XX               what the flash holds before its first erase, two upper-case hex\n"
    "                          digits (default FF)\n"
    "  --drop-rate P           fraction of answers lost, 0..1 (default 0)\n"
    "  --garbage-rate P        fraction of the other answers replaced by line noise, 0..1 (default 0)\n"
    "  --split-rate P          fraction of the answers sent in two pieces, the second 1..20 ms\n"
    "                          after the first, 0..1 (default 0)\n"
    "  --seed S                seed of the losses, noise, delays and splits (default 1)\n"
    "  --hangup-after FRAMES   after that many well-formed frames (the last one answered), hang up\n"
    "                          the line and exit\n"
    "  --hangup-on CODE        the same after the first well-formed frame of that command code (two\n"
    "                          upper-case hex digits: 01 reset, 04 erase, ...), however many came before\n"
    "  --mute-after FRAMES     after that many well-formed frames (the last one answered), the\n"
    "                          device hears every frame and answers none, its port still open\n"
    "  --mute-on CODE          the same from the first well-formed frame of that command code on,\n"
    "                          that frame unanswered too (01: a device that takes every page but\n"
    "                          does not answer the reset)\n"
    "  --flash-out FILE        write the flash there on SIGTERM, SIGINT or hang-up\n"
    "  --control FIFO          swap the device behind the port while running: the simulator makes\n"
    "                          a FIFO there and reads commands from it, one a line:\n"
    "                            unplug        the device goes, and its port with it (the link is\n"
    "                                          removed), as a USB adapter pulled out\n"
    "                            plug [TEXT]   a fresh device (blank flash, the options' geometry and\n"
    "                                          loader) behind a new port at the link, describing\n"
    "                                          itself as TEXT (default: --describe)\n"
    "                            remove        the device is taken out of its socket: the port stays\n"
    "                                          and hears every frame, nothing answers\n"
    "                            insert [TEXT] a fresh device (as plug makes it) put into the socket\n"
    "                                          behind the same port\n"
    "                            drop-rate P   from now on that fraction of the answers is lost, as\n"
    "                                          with --drop-rate; which ones is drawn from --seed\n"
    "                                          afresh, whatever was answered before\n"
    "  --events FILE           append a line to FILE as each device comes and goes:\n"
    "                            plugged N TEXT          (also on insert)\n"
    "                            unplugged N TEXT passes=P sha256=H\n"
    "                                          (also on remove; P: write passes, each begun\n"
    "                                          by an erase of page 0 that follows no erase or\n"
    "                                          another page's, so retries count once; H: SHA-256\n"
    "                                          of its flash)\n"
    "  --verbose               log frames to stderr\n"
    "Prints \"ready <pty>\" on stdout once the link exists.\n";

// Thrown for bad command-line values, which main prints with the usage text; a control command's
// bad rate is caught and logged instead.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The defaults mean no delay, no loss, no pacing and no hang-up or mute limit.
struct Options {
    std::string link;
    sim::DeviceConfig device;
    unsigned answerAfterMs = 0;
    unsigned answerSpreadMs = 0;
    unsigned busyMs = 0;
    std::optional<std::string> busyOn;
    bool busyKeep = false;
    double splitRate = 0;
    std::uint64_t lineRate = 0;
    unsigned usbLatencyMs = 0;
    double dropRate = 0;
    double garbageRate = 0;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> hangupAfter;
    std::optional<std::string> hangupOn;
    std::optional<std::uint64_t> muteAfter;
    std::optional<std::string> muteOn;
    std::string flashOut;
    std::string control;
    std::string events;
    bool verbose = false;
};

// Only decimal digits filling the whole text pass. An empty text, a trailing character, a sign, a
// value beyond 64 bits, or one outside low..high fails; "--pages 70000" is refused against 65535.
std::uint64_t ParseNumber(const char* option, const char* text, std::uint64_t low, std::uint64_t high) {
    std::uint64_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || last != end || *text == '\0' || value < low || value > high) {
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'");
    }
    return value;
}

// strtod must consume the whole text without a range error, and the negated comparison also
// rejects NaN, since every comparison with NaN is false.
double ParseRate(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (*text == '\0' || *end != '\0' || errno != 0 || !(value >= 0 && value <= 1)) {
        throw UsageError(std::string(option) + " needs a number from 0 to 1, not '" + text + "'");
    }
    return value;
}

// Two upper-case hex digits: a command code, a loader version, a byte.
std::string ParseHexPair(const char* option, const char* text) {
    // HexPairSum accepts only upper-case digit pairs, so together with the length check this
    // rejects "0a" and "F".
    const std::string pair = text;
    if (pair.size() != 2 || !sim::HexPairSum(pair)) {
        throw UsageError(std::string(option) + " needs two upper-case hex digits, not '" + pair + "'");
    }
    return pair;
}

Options ParseOptions(int argc, char** argv) {
    // The values start at 1 and stay far below '?', so none can be mistaken for getopt_long's -1
    // at the end or its '?' on an error.
    enum { kLink = 1, kBlocksPerPage, kBlockSize, kPages, kLoader, kDescribe, kAnswerAfter, kDropRate, kGarbageRate, kSeed,
           kHangupAfter, kFlashOut, kVerbose, kHelp, kLineRate, kUsbLatency, kFill, kHangupOn, kControl, kEvents,
           kBusyMs, kSplitRate, kMuteAfter, kMuteOn, kBusyOn, kBusyKeep };
    static const option longOptions[] = {
        {"link", required_argument, nullptr, kLink},
        {"blocks-per-page", required_argument, nullptr, kBlocksPerPage},
        {"block-size", required_argument, nullptr, kBlockSize},
        {"pages", required_argument, nullptr, kPages},
        {"loader", required_argument, nullptr, kLoader},
        {"describe", required_argument, nullptr, kDescribe},
        {"answer-after", required_argument, nullptr, kAnswerAfter},
        {"drop-rate", required_argument, nullptr, kDropRate},
        {"garbage-rate", required_argument, nullptr, kGarbageRate},
        {"seed", required_argument, nullptr, kSeed},
        {"hangup-after", required_argument, nullptr, kHangupAfter},
        {"hangup-on", required_argument, nullptr, kHangupOn},
        {"flash-out", required_argument, nullptr, kFlashOut},
        {"verbose", no_argument, nullptr, kVerbose},
        {"line-rate", required_argument, nullptr, kLineRate},
        {"usb-latency", required_argument, nullptr, kUsbLatency},
        {"fill", required_argument, nullptr, kFill},
        {"control", required_argument, nullptr, kControl},
        {"events", required_argument, nullptr, kEvents},
        {"busy-ms", required_argument, nullptr, kBusyMs},
        {"busy-on", required_argument, nullptr, kBusyOn},
        {"busy-keep", no_argument, nullptr, kBusyKeep},
        {"split-rate", required_argument, nullptr, kSplitRate},
        {"mute-after", required_argument, nullptr, kMuteAfter},
        {"mute-on", required_argument, nullptr, kMuteOn},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    // getopt_long prints nothing of its own; an unknown option falls to the default case and is
    // reported with the usage text.
    opterr = 0;
    for (;;) {
        // Taken before the call, this indexes the argument getopt_long is about to consume, which
        // names the offending option in the error.
        const int index = optind;
        // The short-option string is empty, so only the long options are known.
        const int c = getopt_long(argc, argv, "", longOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case kLink: options.link = optarg; break;
        case kBlocksPerPage:
            options.device.geometry.blocksPerPage = static_cast<unsigned>(ParseNumber("--blocks-per-page", optarg, 0, 255));
            break;
        case kBlockSize:
            options.device.geometry.blockSize = static_cast<unsigned>(ParseNumber("--block-size", optarg, 0, 255));
            break;
        case kPages: options.device.geometry.pageCount = static_cast<unsigned>(ParseNumber("--pages", optarg, 0, 65535)); break;
        case kLoader:
            options.device.loaderVersion = ParseHexPair("--loader", optarg);
            break;
        case kDescribe: options.device.description = optarg; break;
        // MS or MS:SPREAD: "20:10" waits 20 ms plus a drawn 0..10 ms. Without a colon, the spread
        // keeps whatever value it had before.
        case kAnswerAfter: {
            std::string text = optarg;
            const auto colon = text.find(':');
            if (colon != std::string::npos) {
                options.answerSpreadMs =
                    static_cast<unsigned>(ParseNumber("--answer-after", text.c_str() + colon + 1, 0, 60000));
                text.resize(colon);
            }
            options.answerAfterMs = static_cast<unsigned>(ParseNumber("--answer-after", text.c_str(), 0, 60000));
            break;
        }
        case kBusyMs: options.busyMs = static_cast<unsigned>(ParseNumber("--busy-ms", optarg, 0, 60000)); break;
        case kBusyOn:
            options.busyOn = ParseHexPair("--busy-on", optarg);
            break;
        case kBusyKeep: options.busyKeep = true; break;
        case kSplitRate: options.splitRate = ParseRate("--split-rate", optarg); break;
        case kDropRate: options.dropRate = ParseRate("--drop-rate", optarg); break;
        case kGarbageRate: options.garbageRate = ParseRate("--garbage-rate", optarg); break;
        case kSeed: options.seed = ParseNumber("--seed", optarg, 0, UINT64_MAX); break;
        // Counts of 0 are refused, so at least one frame is answered before muting or hanging up.
        case kMuteAfter: options.muteAfter = ParseNumber("--mute-after", optarg, 1, UINT64_MAX); break;
        case kHangupAfter: options.hangupAfter = ParseNumber("--hangup-after", optarg, 1, UINT64_MAX); break;
        case kHangupOn:
            options.hangupOn = ParseHexPair("--hangup-on", optarg);
            break;
        case kMuteOn:
            options.muteOn = ParseHexPair("--mute-on", optarg);
            break;
        case kFlashOut: options.flashOut = optarg; break;
        case kControl: options.control = optarg; break;
        case kEvents: options.events = optarg; break;
        case kVerbose: options.verbose = true; break;
        // A character takes 10'000'000'000 / rate ns: 200 ms at 50 baud, and about 86.8 µs at
        // 115200.
        case kLineRate: options.lineRate = ParseNumber("--line-rate", optarg, 50, 4'000'000); break;
        case kUsbLatency: options.usbLatencyMs = static_cast<unsigned>(ParseNumber("--usb-latency", optarg, 1, 255)); break;
        // The sum of a single hex pair is that byte itself, so "00" gives a fill of 0;
        // ParseHexPair has checked the pair, so the dereference holds a value.
        case kFill: options.device.fill = *sim::HexPairSum(ParseHexPair("--fill", optarg)); break;
        // --help prints the usage on stdout and ends with status 0 before any later options are
        // read.
        case kHelp:
            std::cout << kUsage;
            std::exit(0);
        default: throw UsageError(std::string("unknown option or missing value: ") + argv[index]);
        }
    }
    // Positional arguments are refused, and --link is the only option without a default.
    if (optind < argc) throw UsageError(std::string("unexpected argument: ") + argv[optind]);
    if (options.link.empty()) throw UsageError("--link PATH is required");
    return options;
}

// Bytes as a log line: printable ASCII as it is, everything else as \xNN.
std::string Printable(std::string_view bytes) {
    // A carriage return shows as \x0D; five bytes hold the backslash, the x, two digits and the
    // terminating NUL.
    std::string text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            text += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            text += escaped;
        }
    }
    return text;
}

void WriteFlashFile(const std::string& path, const sim::SimDevice& device) {
    // Written beside and renamed, so a reader never sees half a flash.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        device.WriteFlash(out);
        // Closing before the check makes a failed flush count as a failed write; rename then
        // replaces whatever was at path in one step.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + temporary + " to " + path + ": " + std::strerror(errno));
    }
}

// Owns the device, its port and the queues between them. Characters read from the port wait in
// incoming_ until the paced line says the device has heard them. Complete frames then go to the
// device, or to kept_ while it is busy, and its answers wait in pending_ until they are due, when
// they are written to the port. Control commands swap the device or the port between passes of
// Run's loop.
class Simulator {
public:
    // How long a hang-up waits for the host to read the last answer before closing anyway.
    static constexpr auto kLinger = std::chrono::milliseconds(500);
    // How often the port is looked at while no host holds it, since the master then reports a
    // hang-up to every poll.
    static constexpr auto kIdleLook = std::chrono::milliseconds(5);

    // Each generator is seeded with --seed XORed with its own constant, so the four streams differ
    // but stay the same from run to run. paced_ counts its latency ticks from this moment.
    Simulator(Options options, int signalFd)
        : options_(std::move(options)), device_(options_.device), signalFd_(signalFd),
          losses_(options_.seed), noise_(options_.seed ^ 0x9E3779B97F4A7C15u),
          delays_(options_.seed ^ 0xC2B2AE3D27D4EB4Fu), splits_(options_.seed ^ 0x165667B19E3779F9u),
          paced_(options_.lineRate, std::chrono::milliseconds(options_.usbLatencyMs), SteadyClock::now()) {
        // The port and its link exist before the control FIFO is made and before main prints
        // "ready".
        line_.emplace(options_.link);
        if (!options_.control.empty()) OpenControl();
        // The first device is numbered 1; each plug or insert numbers the next one from there.
        Event("plugged " + std::to_string(deviceNumber_) + " " + device_.Config().description);
    }
    // Only the FIFO needs closing here; line_'s PseudoTerminal hangs up and removes its link in
    // its own destructor.
    ~Simulator() {
        if (controlFd_ >= 0) {
            close(controlFd_);
            unlink(options_.control.c_str());
        }
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& SlavePath() const { return line_->SlavePath(); }

    // Serves the line until a stop signal or the hang-up; returns the exit status.
    int Run() {
        // Whether a host held the port at the last look. While false, the master is left out of
        // poll and the loop wakes every kIdleLook.
        bool connected = false;
        for (;;) {
            if (HangUpDue(connected)) return Finish("hanging up");

            // Without a host the master reports a hang-up at once and for good: look again a
            // little later instead of spinning on it.
            pollfd fds[3] = {{connected && line_ ? line_->MasterFd() : -1, POLLIN, 0}, {signalFd_, POLLIN, 0},
                             {controlFd_, POLLIN, 0}};
            // The wait ends at the earliest of the linger deadline, the first pending answer, the
            // first character still on its way, and the end of the busy time when frames are kept.
            std::optional<SteadyClock::time_point> wake = lingerUntil_;
            const auto sooner = [&wake](SteadyClock::time_point at) {
                if (!wake || at < *wake) wake = at;
            };
            if (!pending_.empty()) sooner(pending_.front().due);
            if (!incoming_.empty()) sooner(incoming_.front().at);
            if (!kept_.empty()) sooner(busyUntil_);
            // Without a host, poll waits kIdleLook. With one, it waits for input or a signal, or
            // only until the next due event, clamped at zero.
            timespec timeout{0, static_cast<long>(std::chrono::nanoseconds(kIdleLook).count())};
            timespec* limit = connected ? nullptr : &timeout;
            if (connected && wake) {
                const auto wait = std::max<std::int64_t>(
                    0, std::chrono::duration_cast<std::chrono::nanoseconds>(*wake - SteadyClock::now()).count());
                timeout = {static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
                limit = &timeout;
            }
            // EINTR falls through to the checks below; any other poll error throws, and main exits
            // with status 1.
            if (ppoll(fds, 3, limit, nullptr) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo info{};
                // A short read of the descriptor still stops the run, only without the signal's
                // number.
                const bool known = read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
                return Finish(known ? "stopped by signal " + std::to_string(info.ssi_signo) : "stopped by a signal");
            }

            // The connection state is forgotten because plug may have made a new port: the check
            // below finds the host afresh and logs it as opening the port.
            if (fds[2].revents & POLLIN) {
                ReadControl();
                connected = false;
            }
            // With the port unplugged there is nothing to read or send; the loop only waits for
            // signals and control commands, looking again every kIdleLook.
            if (!line_) continue;

            const std::string received = line_->ReadAvailable();
            if (!received.empty()) Arrive(received);
            // Characters whose time has come are heard first, then kept frames whose busy time has
            // ended are answered, so both happen before any answer is sent below.
            HearArrived();
            AnswerKept(SteadyClock::now());

            const bool nowConnected = line_->HostConnected();
            if (connected != nowConnected) Log(nowConnected ? "host opened the port" : "host closed the port");
            if (!nowConnected) {
                // A closed port hears nothing: answers on their way are lost, and what was
                // delivered but not read goes with the port.
                pending_.clear();
                incoming_.clear();
                kept_.clear();
                // Unread input is flushed only on the pass where the host has just closed, not on
                // every pass without one.
                if (connected) line_->DiscardUnread();
            }
            connected = nowConnected;
            // Answers go out only while a host holds the port; without one, pending_ was just
            // cleared.
            if (connected) SendDueAnswers();
        }
    }

private:
    // An answer, or one piece of a split answer, and the time it reaches the host.
    struct PendingAnswer {
        SteadyClock::time_point due;
        std::string bytes;
    };
    // A character on its way to the device: heard when its last bit has arrived.
    struct Incoming {
        SteadyClock::time_point at;
        char c;
    };

    // framesUntilHangup_ reaches 0 on the last frame --hangup-after counts, or at once on a frame
    // with --hangup-on's code.
    bool HangingUp() const { return framesUntilHangup_ && *framesUntilHangup_ == 0; }

    // After the last frame the device answers it, then hangs up once the host has had a moment
    // to read the answer: when the host sends anything more, closes the port, or after kLinger.
    // (Closing the master at once would throw away the answer still unread on the slave.)
    bool HangUpDue(bool connected) {
        if (!HangingUp()) return false;
        if (!connected || heardAfterLastFrame_) return true;
        // While the last answer still waits in pending_, the linger has not begun; it starts once
        // that answer is sent, and lingerUntil_ also sets poll's wake time.
        if (!pending_.empty()) return false;
        if (!lingerUntil_) lingerUntil_ = SteadyClock::now() + kLinger;
        return SteadyClock::now() >= *lingerUntil_;
    }

    // The pseudo-terminal hands over at once what a paced line brings one character at a time.
    void Arrive(std::string_view bytes) {
        const auto now = SteadyClock::now();
        // All characters read at once share the write time now, and Heard queues them one
        // character time apart: at --line-rate 9600, a six-character frame is heard 6 × 1041666 ns
        // ≈ 6.25 ms later.
        for (const char c : bytes) incoming_.push_back({paced_.Heard(now), c});
    }

    void HearArrived() {
        const auto now = SteadyClock::now();
        // Each character is heard with its own time rather than this pass's, so busy times and
        // answer delays run from when its frame ended.
        while (!incoming_.empty() && incoming_.front().at <= now) {
            const Incoming next = incoming_.front();
            incoming_.pop_front();
            Hear(next.c, next.at);
        }
    }

    void Hear(char c, SteadyClock::time_point at) {
        // Once the hang-up is due, any further character only tells HangUpDue that the host has
        // moved on.
        if (HangingUp()) {
            heardAfterLastFrame_ = true;
            return;
        }
        auto body = splitter_.Push(c);
        if (!body) return;
        // With no device in the socket, frames are logged and otherwise ignored: they change no
        // counter and make nothing busy.
        if (!inSocket_) {
            Log("<- k" + Printable(*body) + ";  (no answer: no device in the socket)");
            return;
        }
        // Frames kept while the device worked come first.
        AnswerKept(at);
        // A frame heard before the busy time ends is kept or lost according to --busy-keep; Answer
        // sets that time from the frame that started the work.
        if (at < busyUntil_) {
            if (options_.busyKeep) {
                Log("<- k" + Printable(*body) + ";  (kept: the device is busy)");
                kept_.push_back(std::move(*body));
            } else {
                Log("<- k" + Printable(*body) + ";  (lost: the device is busy)");
            }
            return;
        }
        Answer(*body, at);
    }

    // The frames kept while the device worked, answered one after the other once the work has
    // ended (by now), all at the time it ended; one that makes the device work again holds back
    // those after it.
    void AnswerKept(SteadyClock::time_point now) {
        // With --busy-ms 50 and --busy-keep: frame A at 0 ms makes the device busy until 50, and B
        // at 10 and C at 20 are kept. B is answered as of 50 and keeps the device busy until 100,
        // so C waits until then.
        while (!kept_.empty() && busyUntil_ <= now) {
            const std::string body = std::move(kept_.front());
            kept_.pop_front();
            Answer(body, busyUntil_);
        }
    }

    // A frame the device takes up at at: it works on it (--busy-ms), and answers it or not.
    void Answer(const std::string& body, SteadyClock::time_point at) {
        // Every frame taken up starts the work, malformed ones and those a mute device leaves
        // unanswered included; --busy-on narrows this to one command code.
        if (!options_.busyOn || body.compare(0, 2, *options_.busyOn) == 0) {
            busyUntil_ = at + std::chrono::milliseconds(options_.busyMs);
        }
        // A mute device passes nothing on: the frame changes no flash and counts toward no limit.
        if (framesUntilMute_ && *framesUntilMute_ == 0) {
            Log("<- k" + Printable(body) + ";  (no answer: the device is mute)");
            return;
        }
        const auto result = device_.Receive(body);
        // passes_ counts well-formed erases of address 000000 that follow no erase, or follow
        // another page's, refused ones included: erases of pages 0, 0, 1, 0 make two passes.
        if (result.wellFormed && body.rfind("04", 0) == 0) {
            // A write pass begins with page 0's erase; its retries belong to the same pass.
            const bool pageZero = body.rfind("04000000", 0) == 0;
            if (pageZero && !lastErasePageZero_) ++passes_;
            lastErasePageZero_ = pageZero;
        }
        std::string entry = "<- k" + Printable(body) + ";";
        // The frame that brings a counter to 0 is still answered, and hang-up or mute applies from
        // the next one; --mute-on below is the exception and leaves its own frame unanswered.
        if (result.wellFormed && framesUntilHangup_) --*framesUntilHangup_;
        if (result.wellFormed && framesUntilMute_) --*framesUntilMute_;
        if (result.wellFormed && options_.hangupOn && body.compare(0, 2, *options_.hangupOn) == 0) {
            framesUntilHangup_ = 0;
        }
        // The device has already taken this frame, so a muted erase or write still changes the
        // flash.
        if (result.wellFormed && options_.muteOn && body.compare(0, 2, *options_.muteOn) == 0) {
            framesUntilMute_ = 0;
            Log(entry + "  (no answer: the device is mute)");
            return;
        }
        // Refused and malformed frames draw nothing, so the seed's losses fall only on answered
        // frames.
        if (!result.answer) {
            Log(entry + "  (no answer: " + result.note + ")");
            return;
        }
        // The draw lies in [0, 1), so a rate of 1 loses every answer and a rate of 0 none.
        if (Draw(losses_) < options_.dropRate) {
            Log(entry + "  (answer lost: " + Printable(*result.answer) + ")");
            return;
        }
        std::string answer = *result.answer;
        // Noise is drawn only for answers that were not lost, from its own generator, and keeps
        // the answer's length.
        if (Draw(noise_) < options_.garbageRate) {
            answer = Noise(answer.size());
            Log(entry + "  (answer garbled: " + Printable(*result.answer) + ")");
        } else {
            Log(entry);
        }
        unsigned delayMs = options_.answerAfterMs;
        // With --answer-after 20:10 the delay is 20 plus 0..10 ms; the remainder by SPREAD + 1
        // makes both ends possible.
        if (options_.answerSpreadMs) delayMs += static_cast<unsigned>(delays_() % (options_.answerSpreadMs + 1));
        const auto start = at + std::chrono::milliseconds(delayMs);
        // The split draw comes before the length test, so a one-character answer still uses up a
        // draw.
        if (options_.splitRate > 0 && Draw(splits_) < options_.splitRate && answer.size() > 1) {
            // The paced line keeps the pieces, and the answers after them, in order.
            const std::size_t cut = 1 + splits_() % (answer.size() - 1);
            // A six-character answer is cut after 1..5 characters, and its second piece starts
            // 1..20 ms after the first has arrived.
            const auto gap = std::chrono::milliseconds(1 + splits_() % 20);
            const auto first = paced_.Answered(start, cut);
            pending_.push_back({first, answer.substr(0, cut)});
            pending_.push_back({paced_.Answered(first + gap, answer.size() - cut), answer.substr(cut)});
            return;
        }
        // Answered never moves the line's free time back, so due times in pending_ do not
        // decrease, and a later answer with a shorter delay still goes out after the one before
        // it.
        const auto due = paced_.Answered(start, answer.size());
        pending_.push_back({due, std::move(answer)});
    }

    static double Draw(std::mt19937_64& generator) {
        // The 53 high bits fill a double's mantissa exactly, so the largest draw gives 1 − 2^-53,
        // still below 1.
        return static_cast<double>(generator() >> 11) * 0x1.0p-53;  // uniform in [0, 1)
    }

    // Printable characters, but never "k" or ";", so that noise can neither start nor end a reply.
    std::string Noise(std::size_t length) {
        static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJ#$%&*+-=?@abcdefghij";
        std::string noise(length, ' ');
        for (auto& c : noise) c = kAlphabet[noise_() % kAlphabet.size()];
        return noise;
    }

    void SendDueAnswers() {
        const auto now = SteadyClock::now();
        while (!pending_.empty() && pending_.front().due <= now) {
            const std::string& bytes = pending_.front().bytes;
            // Send writes what the line takes now; the rest is logged as lost, and the answer
            // leaves the queue either way.
            const std::size_t sent = line_->Send(bytes);
            Log("-> " + Printable(bytes) + (sent < bytes.size() ? "  (line full, " + std::to_string(bytes.size() - sent) + " bytes lost)" : ""));
            pending_.pop_front();
        }
    }

    void SaveFlash() {
        if (!options_.flashOut.empty()) WriteFlashFile(options_.flashOut, device_);
    }

    // Hangs up the line (the host sees it at once) and then saves the flash.
    int Finish(const std::string& why) {
        Log(why);
        // Finish returns 0 for a hang-up and a signal alike; if the flash cannot be written it
        // throws instead, and main exits with status 1.
        if (line_) line_->HangUp();
        SaveFlash();
        return 0;
    }

    void OpenControl() {
        // Whatever the path held is replaced, and the FIFO is readable and writable by its owner
        // only.
        unlink(options_.control.c_str());
        if (mkfifo(options_.control.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot make the FIFO " + options_.control + ": " + std::strerror(errno));
        }
        // Open for reading and writing: it never blocks, and never reads the end of the file
        // when a writer closes it.
        controlFd_ = open(options_.control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (controlFd_ < 0) throw std::runtime_error("cannot open " + options_.control + ": " + std::strerror(errno));
    }

    void ReadControl() {
        char buffer[1024];
        // Reads until the non-blocking FIFO is empty; a command whose newline has not arrived
        // stays in control_ until the rest comes.
        for (ssize_t got; (got = read(controlFd_, buffer, sizeof buffer)) > 0;) {
            control_.append(buffer, static_cast<std::size_t>(got));
        }
        for (std::size_t end; (end = control_.find('\n')) != std::string::npos;) {
            const std::string command = control_.substr(0, end);
            control_.erase(0, end + 1);
            Obey(command);
        }
    }

    void Obey(const std::string& command) {
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        if (verb == "unplug") {
            Unplug();
        } else if (verb == "plug" || verb == "insert") {
            std::string text;
            // The rest of the line, inner spaces included, becomes the new description; if it is
            // empty, the --describe text stays.
            std::getline(words >> std::ws, text);
            // plug takes the old port down and makes a new one at the link; insert keeps the port,
            // so a host holding it sees no hang-up.
            if (verb == "plug") {
                Unplug();
            } else {
                Remove();
            }
            sim::DeviceConfig config = options_.device;
            if (!text.empty()) config.description = text;
            device_ = sim::SimDevice(config);
            inSocket_ = true;
            // Half a frame heard for the old device is dropped, and the pass count starts over for
            // the new one.
            splitter_ = {};
            passes_ = 0;
            lastErasePageZero_ = false;
            ++deviceNumber_;
            // An insert after an unplug has no port to keep, so it makes one too.
            if (!line_) line_.emplace(options_.link);
            Log((verb == "plug" ? "plugged device " : "inserted device ") + std::to_string(deviceNumber_) + " at " +
                line_->SlavePath());
            Event("plugged " + std::to_string(deviceNumber_) + " " + config.description);
        } else if (verb == "remove") {
            Remove();
        } else if (verb == "drop-rate") {
            std::string rate;
            words >> rate;
            try {
                // A bad rate is only logged, and the current rate stays.
                options_.dropRate = ParseRate("drop-rate", rate.c_str());
                // Drawn afresh: the answers lost from here on are the seed's, however many came before.
                losses_.seed(options_.seed);
                Log("drop rate " + rate);
            } catch (const UsageError& error) {
                Log(error.what());
            }
        } else if (!verb.empty()) {
            Log("unknown control command: " + command);
        }
    }

    // The device and its port go; the host holding the port sees a hang-up.
    void Unplug() {
        // Remove comes first so that the leaving device's event is written; characters still on
        // their way are lost with the port.
        if (!line_) return;
        Remove();
        line_->HangUp();
        line_.reset();
        incoming_.clear();
        Log("the port is gone");
    }

    // The device leaves its socket: what it had still to send, or kept to answer, is lost; the
    // port stays.
    void Remove() {
        // The flash is hashed before the queues go, and the event line carries the device's
        // number, description, pass count and the SHA-256 of its whole flash.
        if (!inSocket_) return;
        inSocket_ = false;
        std::ostringstream flash;
        device_.WriteFlash(flash);
        pending_.clear();
        kept_.clear();
        Log("removed device " + std::to_string(deviceNumber_));
        Event("unplugged " + std::to_string(deviceNumber_) + " " + device_.Config().description +
              " passes=" + std::to_string(passes_) + " sha256=" + platform::Sha256Hex(flash.str()));
    }

    void Event(const std::string& line) {
        if (options_.events.empty()) return;
        // The file is opened in append mode for each event and closed right after, so each line is
        // written as it happens.
        std::ofstream out(options_.events, std::ios::app);
        out << line << "\n";
    }

    void Log(const std::string& text) {
        if (options_.verbose) std::cerr << "mtr508-sim: " << text << std::endl;
    }

    // options_ is declared first, so device_, the generators, paced_ and the frame counters, all
    // set from it, see the parsed options.
    Options options_;
    sim::SimDevice device_;
    std::optional<sim::PseudoTerminal> line_;  // none while the device is unplugged
    bool inSocket_ = true;  // a device is behind the port
    int controlFd_ = -1;
    std::string control_;
    int deviceNumber_ = 1;
    // Write passes of the current device, as --events reports them.
    int passes_ = 0;
    bool lastErasePageZero_ = false;  // the last erase heard was page 0's
    sim::FrameSplitter splitter_;
    int signalFd_;
    std::mt19937_64 losses_;  // one draw per answer, so a seed loses the same answers every run
    std::mt19937_64 noise_;   // drawn apart, so that noise does not change which answers are lost
    std::mt19937_64 delays_;  // the same for the delays within the spread
    std::mt19937_64 splits_;  // and for the split answers
    // Frames heard before this time are kept or lost.
    SteadyClock::time_point busyUntil_{};
    sim::PacedLine paced_;
    std::deque<Incoming> incoming_;
    std::deque<std::string> kept_;  // frames heard while the device worked (--busy-keep)
    std::deque<PendingAnswer> pending_;
    std::optional<std::uint64_t> framesUntilHangup_ = options_.hangupAfter;
    std::optional<std::uint64_t> framesUntilMute_ = options_.muteAfter;
    // Set once the last answer has gone; poll wakes at it.
    std::optional<SteadyClock::time_point> lingerUntil_;
    bool heardAfterLastFrame_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "mtr508-sim: " << error.what() << "\n" << kUsage;
        return kExitUsage;
    }

    // Stop signals arrive through a descriptor, so that the loop ends cleanly and saves the flash.
    sigset_t stopSignals;
    // The stop signals are blocked before signalfd is made, so they wait on its descriptor instead
    // of ending the program, and Run reads them between its other work.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write whose reader is gone returns an error instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::cerr << "mtr508-sim: signalfd: " << std::strerror(errno) << "\n";
        return kExitFailure;
    }

    try {
        Simulator simulator(std::move(options), signalFd);
        // The link exists once the simulator is constructed, so a process waiting for "ready" can
        // open the port at once.
        std::cout << "ready " << simulator.SlavePath() << std::endl;
        return simulator.Run();
    } catch (const std::exception& error) {
        std::cerr << "mtr508-sim: " << error.what() << "\n";
        return kExitFailure;
    }
}
