// Writes into mtr508-sim over a pseudo-terminal, timed, all in one run so that the ratios compare
// figures taken under the same load:
//
// 1. An instant device: the Write command's page loop per acknowledged exchange (one erase per
//    page, a write and a flash per block), the fast write's, and the floor: a minimal host loop
//    over the same pseudo-terminal (send the frame, read with the same 1 ms interval and total
//    time-out by ppoll; no threads, no window logic), which sends the same frames.
// 2. A device paced as a 115200-baud line (mtr508-sim --line-rate), with no USB adapter, one whose
//    latency timer is 16 ms and one whose timer is 1 ms:
//    - 64 KiB of data that leaves no page blank: each engine's page loop against the line time of
//      the characters it sent and of one reply per frame;
//    - the built-in firmware into a 64 KiB device: the whole command, fast against the Write
//      command, and the whole fast command against the line time of every character it
//      exchanged (identification and the final reset included).
// After every write the device's flash is compared with the image.
//
//   bench_write [PAGES [BLOCKS_PER_PAGE [BLOCK_SIZE]]]   (the instant part; default 128 4 128)
//   bench_write --instant-only [...]                     (only the instant part)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "image/HexByteSum.h"
#include "platform/Clock.h"
#include "platform/CommApi.h"
#include "platform/SerialCommRegistry.h"
#include "protocol/CommandFrame.h"
#include "protocol/WriteFirmware.h"
#include "toolkit/headless/HeadlessApplication.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double Milliseconds(SteadyClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct Geometry {
    int pages, blocksPerPage, blockSize;
    std::size_t Bytes() const { return static_cast<std::size_t>(pages) * blocksPerPage * blockSize; }
    long Exchanges() const { return static_cast<long>(pages) * (1 + 2L * blocksPerPage); }
};

// One mtr508-sim in a folder of its own; stopped (its flash saved) by Stop or at the end.
class Sim {
public:
    Sim(const std::filesystem::path& folder, const Geometry& geometry, const std::string& more) : folder_(folder) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const std::string start = std::string("'") + MTR508_SIM_PATH + "' --link '" + Link() + "' --flash-out '" +
                                  (folder_ / "flash.bin").string() + "' --pages " + std::to_string(geometry.pages) +
                                  " --blocks-per-page " + std::to_string(geometry.blocksPerPage) + " --block-size " +
                                  std::to_string(geometry.blockSize) + " --describe 171001 --fill 00 " + more + " >'" +
                                  (folder_ / "ready.txt").string() + "' 2>/dev/null & echo $! >'" +
                                  (folder_ / "pid.txt").string() + "'";
        if (std::system(start.c_str()) != 0) throw std::runtime_error("cannot start mtr508-sim");
        for (int i = 0; i < 200 && ReadFile(folder_ / "ready.txt").rfind("ready", 0) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (ReadFile(folder_ / "ready.txt").rfind("ready", 0) != 0) throw std::runtime_error("mtr508-sim did not start");
        bytes_ = geometry.Bytes();
    }
    ~Sim() { Stop(); }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    std::string Link() const { return (folder_ / "port").string(); }

    // Stops the simulator and returns its flash.
    std::string Stop() {
        if (!stopped_) {
            stopped_ = true;
            std::system(("kill $(cat '" + (folder_ / "pid.txt").string() + "') 2>/dev/null").c_str());
            std::error_code error;
            for (int i = 0; i < 200 && std::filesystem::file_size(folder_ / "flash.bin", error) != bytes_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ReadFile(folder_ / "flash.bin");
    }

private:
    std::filesystem::path folder_;
    std::size_t bytes_ = 0;
    bool stopped_ = false;
};

std::string ImageBytes(const std::string& hexImage, std::size_t bytes) {
    std::string image(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<char>(std::stoi(hexImage.substr(2 * i, 2), nullptr, 16));
    return image;
}

// The system's comm calls, counting the characters that cross the line both ways.
class CountingComm : public platform::CommApi {
public:
    explicit CountingComm(platform::CommApi& system) : system_(system) {}
    long long Characters() const { return characters_; }

    std::uint32_t LastError() override { return system_.LastError(); }
    platform::CommHandle OpenDevice(const std::string& path) override { return system_.OpenDevice(path); }
    bool CloseHandle(platform::CommHandle handle) override { return system_.CloseHandle(handle); }
    bool SetupComm(platform::CommHandle h, std::uint32_t in, std::uint32_t out) override { return system_.SetupComm(h, in, out); }
    bool SetCommState(platform::CommHandle h, const platform::Dcb& dcb) override { return system_.SetCommState(h, dcb); }
    bool SetCommTimeouts(platform::CommHandle h, const platform::CommTimeouts& t) override {
        return system_.SetCommTimeouts(h, t);
    }
    bool EscapeCommFunction(platform::CommHandle h, std::uint32_t f) override { return system_.EscapeCommFunction(h, f); }
    bool PurgeComm(platform::CommHandle h, std::uint32_t flags) override { return system_.PurgeComm(h, flags); }
    bool ClearCommError(platform::CommHandle h, std::uint32_t* errors, platform::CommStatus* status) override {
        return system_.ClearCommError(h, errors, status);
    }
    bool GetCommModemStatus(platform::CommHandle h, std::uint32_t* status) override {
        return system_.GetCommModemStatus(h, status);
    }
    bool SetCommMask(platform::CommHandle h, std::uint32_t mask) override { return system_.SetCommMask(h, mask); }
    bool WaitCommEvent(platform::CommHandle h, std::uint32_t* mask, platform::Overlapped* o) override {
        return system_.WaitCommEvent(h, mask, o);
    }
    bool ReadFile(platform::CommHandle h, void* buffer, std::uint32_t count, platform::Overlapped* o) override {
        transfers_.push_back(o);
        return system_.ReadFile(h, buffer, count, o);
    }
    bool WriteFile(platform::CommHandle h, const void* buffer, std::uint32_t count, platform::Overlapped* o) override {
        transfers_.push_back(o);
        return system_.WriteFile(h, buffer, count, o);
    }
    bool GetOverlappedResult(platform::CommHandle h, platform::Overlapped* o, std::uint32_t* transferred,
                             bool wait) override {
        const bool done = system_.GetOverlappedResult(h, o, transferred, wait);
        const auto found = std::find(transfers_.begin(), transfers_.end(), o);
        if (done && found != transfers_.end() && transferred) {
            // Counted once: the port may ask for a transfer's result again.
            characters_ += *transferred;
            transfers_.erase(found);
        }
        return done;
    }
    bool CancelIoEx(platform::CommHandle h, platform::Overlapped* o) override { return system_.CancelIoEx(h, o); }
    platform::EventHandle NewEvent(bool manual, bool signalled) override { return system_.NewEvent(manual, signalled); }
    bool SetEvent(platform::EventHandle e) override { return system_.SetEvent(e); }
    bool CloseEvent(platform::EventHandle e) override { return system_.CloseEvent(e); }
    std::uint32_t WaitForSingleObject(platform::EventHandle e, std::uint32_t ms) override {
        return system_.WaitForSingleObject(e, ms);
    }
    std::uint32_t WaitForMultipleObjects(std::uint32_t count, const platform::EventHandle* events, bool all,
                                         std::uint32_t ms) override {
        return system_.WaitForMultipleObjects(count, events, all, ms);
    }

private:
    platform::CommApi& system_;
    std::vector<platform::Overlapped*> transfers_;
    long long characters_ = 0;
};

// Notes when the page loop starts (the status line says so) and when its last page is done.
class LoopTimes : public toolkit::ControlPeer {
public:
    explicit LoopTimes(app::TMainForm& form) : form_(form) {
        form_.LabelNameOfHex.SetPeer(this);
        form_.ProgressbarReadWrite.SetPeer(this);
    }
    ~LoopTimes() override {
        form_.LabelNameOfHex.SetPeer(nullptr);
        form_.ProgressbarReadWrite.SetPeer(nullptr);
    }
    LoopTimes(const LoopTimes&) = delete;
    LoopTimes& operator=(const LoopTimes&) = delete;

    void Changed(toolkit::Control& control) override {
        if (&control == &form_.LabelNameOfHex && form_.LabelNameOfHex.Caption() == protocol::kStatusWriting) {
            start = SteadyClock::now();
        }
        if (&control == &form_.ProgressbarReadWrite && form_.ProgressbarReadWrite.Progress() > 0 &&
            form_.ProgressbarReadWrite.Progress() == form_.ProgressbarReadWrite.MaxValue()) {
            end = SteadyClock::now();
        }
    }
    double LoopMs() const { return Milliseconds(end - start); }

    SteadyClock::time_point start{}, end{};

private:
    app::TMainForm& form_;
};

enum class Engine { Specified, Fast };

struct WriteRun {
    bool done = false;
    bool same = false;
    double commandMs = 0;
    double loopMs = 0;
    std::string calibration;
    std::string log;  // MemoAbout: the description, then one line per frame sent
    long long characters = 0;  // every character of the command on the line, both ways
};

// One Write command (or fast write) into a fresh simulator.
WriteRun Write(Engine engine, const std::filesystem::path& folder, const Geometry& geometry, const std::string& simOptions,
               const std::string& hexFile = {}) {
    Sim sim(folder, geometry, simOptions);
    toolkit::headless::HeadlessApplication application;
    CountingComm comm(platform::SystemCommApi());
    app::TMainForm form({application, platform::RealClock(), comm, platform::SystemSerialCommRegistry()});
    application.Run([&] { form.FormCreate(); });
    if (!hexFile.empty()) {
        application.QueueOpenDialogAnswer(hexFile);
        application.Run([&] { form.ButtonOpenHexClick(); });
        if (form.LastOutcome() != protocol::Outcome::Opened) throw std::runtime_error("the HEX file was refused");
    }
    std::vector<std::string> ports = form.cbPort.Items();
    ports.push_back(sim.Link());
    form.cbPort.SetItems(ports);
    form.cbPort.SetItemIndex(static_cast<int>(ports.size()) - 1);
    form.ButtonWrite.SetEnabled(true);

    WriteRun run;
    {
        LoopTimes times(form);
        const auto clickStart = SteadyClock::now();
        application.Run([&] { engine == Engine::Fast ? form.FastWriteClick() : form.ButtonWriteClick(); });
        run.commandMs = Milliseconds(SteadyClock::now() - clickStart);
        run.loopMs = times.LoopMs();
    }
    run.done = form.LastOutcome() == protocol::Outcome::Done;
    run.same = sim.Stop() == ImageBytes(form.FlashImage, geometry.Bytes());
    run.calibration = form.Label3.Caption();
    run.log = form.MemoAbout.Text();
    run.characters = comm.Characters();
    return run;
}

// The characters of the page loop on the line: every frame sent (from the log) and one reply per
// different frame (the simulator's: erase 12, write 8, flash 6 characters).
long LoopCharacters(const std::string& log) {
    long characters = 0;
    std::string previous;
    std::size_t start = log.find('\n');  // the description's line
    while (start != std::string::npos && start + 1 < log.size()) {
        const std::size_t end = log.find("\r\n", start + 1);
        const std::string line = log.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        start = end == std::string::npos ? end : end + 1;
        const std::size_t frameAt = line.find('k');
        if (frameAt == std::string::npos) continue;
        const std::string frame = line.substr(frameAt);
        characters += static_cast<long>(frame.size());
        if (frame != previous) characters += frame.compare(0, 3, "k04") == 0 ? 12 : frame.compare(0, 3, "k05") == 0 ? 8 : 6;
        previous = frame;
    }
    return characters;
}

// The floor: the same frames over the same kind of line, with nothing but the system calls.
class MinimalHost {
public:
    explicit MinimalHost(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path);
        termios settings{};
        tcgetattr(fd_, &settings);
        cfmakeraw(&settings);
        tcsetattr(fd_, TCSANOW, &settings);
    }
    ~MinimalHost() { close(fd_); }
    MinimalHost(const MinimalHost&) = delete;
    MinimalHost& operator=(const MinimalHost&) = delete;

    // Sends the frame until the reply starts as it must; returns the attempts made.
    int Step(const std::string& frame, const char* replyStart) {
        for (int attempt = 1;; ++attempt) {
            if (write(fd_, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
                throw std::runtime_error("write failed");
            }
            if (protocol::ReplyAccepted(Read(20), replyStart)) return attempt;
            if (attempt == protocol::kAttemptLimit) throw std::runtime_error("no reply");
        }
    }

private:
    // Up to count characters: ends 1 ms after the last one that came, or count + 1 ms after the start.
    std::string Read(std::size_t count) {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(count + 1);
        std::optional<SteadyClock::time_point> gapEnd;
        std::string text;
        char buffer[64];
        while (text.size() < count) {
            const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - text.size()));
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
                gapEnd = SteadyClock::now() + std::chrono::milliseconds(1);
                continue;
            }
            const auto until = gapEnd ? std::min(*gapEnd, deadline) : deadline;
            const auto left = until - SteadyClock::now();
            if (left <= SteadyClock::duration::zero()) break;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
            pollfd p{fd_, POLLIN, 0};
            ppoll(&p, 1, &timeout, nullptr);
        }
        return text;
    }

    int fd_;
};

// The page loop of the minimal host for an image; its time in ms.
double MinimalHostLoop(const std::filesystem::path& folder, const Geometry& geometry, const std::string& hexImage,
                       bool& same) {
    Sim sim(folder, geometry, "");
    MinimalHost host(sim.Link());
    std::uint32_t address = 0;
    const auto start = SteadyClock::now();
    for (int page = 0; page < geometry.pages; ++page) {
        host.Step(protocol::EraseFrame(address), protocol::kEraseReplyStart);
        for (int block = 1; block <= geometry.blocksPerPage; ++block) {
            const std::string_view data = std::string_view(hexImage).substr(2 * std::size_t{address}, 2 * std::size_t(geometry.blockSize));
            host.Step(protocol::WriteFrame(static_cast<unsigned>(block), data), protocol::kWriteReplyStart);
            host.Step(protocol::kFlashFrame, protocol::kFlashReplyStart);
            address += static_cast<std::uint32_t>(geometry.blockSize);
        }
    }
    const double ms = Milliseconds(SteadyClock::now() - start);
    same = sim.Stop() == ImageBytes(hexImage, geometry.Bytes());
    return ms;
}

// bytes of data that leave no page blank, as Intel HEX.
std::string DataHex(std::size_t bytes) {
    std::mt19937 random(508);
    std::string text;
    for (std::size_t address = 0; address < bytes; address += 16) {
        std::string record = "10" + protocol::HexDigits(static_cast<std::uint32_t>(address), 4) + "00";
        for (int i = 0; i < 16; ++i) record += protocol::HexDigits(random() % 0xFF, 2);
        const unsigned sum = static_cast<unsigned>(std::stoul(image::HexByteSum(record), nullptr, 16));
        text += ":" + record + protocol::HexDigits((0x100 - sum) & 0xFF, 2) + "\n";
    }
    return text + ":00000001FF\n";
}

const char* Verdict(const WriteRun& run) {
    return run.done && run.same ? "done, flash equals the image" : "FAILED or flash DIFFERS";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool instantOnly = false;
    if (!args.empty() && args.front() == "--instant-only") {
        instantOnly = true;
        args.erase(args.begin());
    }
    const Geometry instant{args.size() > 0 ? std::atoi(args[0].c_str()) : 128, args.size() > 1 ? std::atoi(args[1].c_str()) : 4,
                           args.size() > 2 ? std::atoi(args[2].c_str()) : 128};
    const auto folder =
        std::filesystem::temp_directory_path() / ("mtr508-bench-write-" + std::to_string(std::random_device()()));
    bool ok = true;

    std::printf("== instant device: %d pages x %d blocks x %d bytes, built-in firmware\n", instant.pages,
                instant.blocksPerPage, instant.blockSize);
    const WriteRun specified = Write(Engine::Specified, folder / "a", instant, "");
    const WriteRun fast = Write(Engine::Fast, folder / "b", instant, "");
    // The floor sends the same frames as the Write command: every block, blank or not.
    toolkit::headless::HeadlessApplication application;
    app::TMainForm form({application, platform::RealClock(), platform::SystemCommApi(),
                         platform::SystemSerialCommRegistry()});
    application.Run([&] { form.FormCreate(); });
    bool floorSame = false;
    const double floorMs = MinimalHostLoop(folder / "c", instant, form.FlashImage, floorSame);
    const double exchanges = static_cast<double>(instant.Exchanges());
    const long fastExchanges = std::count(fast.log.begin(), fast.log.end(), '\n') - 1;
    std::printf("Write command: %s; page loop %.1f ms, %.3f ms per exchange (%s)\n", Verdict(specified),
                specified.loopMs, specified.loopMs / exchanges, specified.calibration.c_str());
    std::printf("fast write:    %s; page loop %.1f ms, %.3f ms per exchange (%ld exchanges: blank pages only erased)\n",
                Verdict(fast), fast.loopMs, fast.loopMs / static_cast<double>(fastExchanges), fastExchanges);
    std::printf("minimal host:  %s; page loop %.1f ms, %.3f ms per exchange\n",
                floorSame ? "flash equals the image" : "flash DIFFERS", floorMs, floorMs / exchanges);
    std::printf("RATIO Write command / minimal host, per exchange: %.3f (target <= 1.12)\n", specified.loopMs / floorMs);
    ok = ok && specified.done && specified.same && fast.done && fast.same && floorSame;
    if (instantOnly) {
        std::filesystem::remove_all(folder);
        return ok ? 0 : 1;
    }

    const Geometry device64{128, 4, 128};
    const auto hex = folder / "data64k.hex";
    std::filesystem::create_directories(folder);
    std::ofstream(hex, std::ios::binary) << DataHex(device64.Bytes());
    for (const char* latency : {"", "16", "1"}) {
        const std::string sim = std::string("--line-rate 115200") + (*latency ? std::string(" --usb-latency ") + latency : "");
        std::printf("\n== mtr508-sim %s, 64 KiB device\n", sim.c_str());
        const WriteRun dataSpecified = Write(Engine::Specified, folder / "d", device64, sim, hex.string());
        const WriteRun dataFast = Write(Engine::Fast, folder / "e", device64, sim, hex.string());
        for (const auto& [name, run] : {std::pair{"Write command", &dataSpecified}, std::pair{"fast write   ", &dataFast}}) {
            const double lineMs = static_cast<double>(LoopCharacters(run->log)) * 10'000.0 / 115200.0;
            std::printf("64 KiB of data, %s: %s; page loop %.0f ms, line time %.0f ms: RATIO %.3f (%s)\n", name,
                        Verdict(*run), run->loopMs, lineMs, run->loopMs / lineMs, run->calibration.c_str());
            ok = ok && run->done && run->same;
        }
        const WriteRun builtSpecified = Write(Engine::Specified, folder / "f", device64, sim);
        const WriteRun builtFast = Write(Engine::Fast, folder / "g", device64, sim);
        std::printf("built-in firmware, whole command: Write command %.0f ms (%s), fast write %.0f ms (%s): "
                    "RATIO fast / Write command %.3f\n",
                    builtSpecified.commandMs, Verdict(builtSpecified), builtFast.commandMs, Verdict(builtFast),
                    builtFast.commandMs / builtSpecified.commandMs);
        const double builtLineMs = static_cast<double>(builtFast.characters) * 10'000.0 / 115200.0;
        std::printf("built-in firmware, whole fast command (identification included): %.0f ms, %lld characters on the "
                    "line, line time %.0f ms: RATIO %.3f (target <= 1.10)\n",
                    builtFast.commandMs, builtFast.characters, builtLineMs, builtFast.commandMs / builtLineMs);
        ok = ok && builtSpecified.done && builtSpecified.same && builtFast.done && builtFast.same;
    }
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
