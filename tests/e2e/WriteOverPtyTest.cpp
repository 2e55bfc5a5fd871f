// mtr508-flash against mtr508-sim over a pseudo-terminal: the device commands end to end, with
// the simulated device's flash compared with the image, misbehaving devices, and Ctrl+C.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ToolFixture.h"
#include "tests/support/SimProcess.h"

namespace {

using test_support::SimProcess;

// 128 pages of 4 blocks of 128 bytes: 64 KiB, the least that holds the built-in firmware, whose
// last data byte is at 0xFFFF.
const std::vector<std::string> kGeometry{"--pages", "128", "--blocks-per-page", "4", "--block-size", "128"};
constexpr std::size_t kGeometryBytes = 128 * 4 * 128;
// Half of that: the firmware does not fit.
const std::vector<std::string> kShortGeometry{"--pages", "64", "--blocks-per-page", "4", "--block-size", "128"};
using namespace test_support;

class WriteOverPty : public ToolFixture {
protected:
    // The first bytes of the built-in firmware's image, as the device should hold them. The
    // image holds nothing but FF beyond them: a device that holds these bytes holds the firmware.
    std::string ImageStart(std::size_t bytes) {
        const ToolRun run = Flash("check --dump-image image.bin");
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string image = ReadFile(dir_ / "image.bin");
        EXPECT_EQ(image.find_first_not_of('\xFF', bytes), std::string::npos) << "the firmware reaches past the device";
        return image.substr(0, bytes);
    }
};

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// A willing device, one that loses 5 % of its answers, and one that answers late: each ends with
// the whole image in the device's flash and the success status.
TEST_F(WriteOverPty, WriteLeavesTheImageInFlash) {
    const struct {
        const char* name;
        std::vector<std::string> misbehaviour;
    } cases[] = {
        {"willing", {}},
        {"drops 5%", {"--drop-rate", "0.05", "--seed", "7"}},
        {"answers after 4 ms", {"--answer-after", "4"}},
    };
    const std::string image = ImageStart(kGeometryBytes);
    const ToolRun digest = RunScript("head -c " + std::to_string(kGeometryBytes) + " image.bin | sha256sum");
    ASSERT_EQ(digest.code, 0);
    const std::string sha256 = digest.out.substr(0, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(With(kGeometry, With({"--describe", "171001"}, c.misbehaviour)));
        const ToolRun run = Flash("write -p " + Quoted(sim.LinkPath()) + " --log write.log");
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        // Results only on stdout, each once; nothing on stderr.
        EXPECT_EQ(run.out.rfind(kWritingStatus + "\n" + kWrittenStatus, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("\ndevice:       171001\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nwritten:      65536 bytes, 128 of 128 pages\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nsha256:       " + sha256 + " "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nresult:       done (exit 0)\n"), std::string::npos) << run.out;
        const std::string flash = FlashOf(sim);
        ASSERT_EQ(flash.size(), kGeometryBytes);
        EXPECT_TRUE(flash == image) << "the device's flash differs from the image";
        // The log: the description, then one line per frame sent.
        const std::string log = ReadFile(dir_ / "write.log");
        EXPECT_EQ(log.rfind("171001\r\n", 0), 0u) << log.substr(0, 80);
        EXPECT_NE(log.find("Очистивk0400000004;"), std::string::npos);
    }
}

// --progress always: away from a terminal the progress comes as lines on stderr, and it ends
// before the success status; --progress never (and the default, off a terminal) draws none.
TEST_F(WriteOverPty, ProgressLinesAwayFromATerminal) {
    // Answers 3 ms late, so that the write lasts long enough for more than one line.
    SimProcess sim(With(kGeometry, {"--describe", "171001", "--answer-after", "3"}));
    const ToolRun shown = Flash("write --port " + Quoted(sim.LinkPath()) + " --progress always");
    EXPECT_EQ(shown.code, 0) << shown.err;
    EXPECT_NE(shown.err.find("]   0% page 0/128 block "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" KiB/s "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find('\r'), std::string::npos) << "no redrawing away from a terminal";

    const ToolRun quiet = Flash("write --port " + Quoted(sim.LinkPath()) + " --progress never");
    EXPECT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.err.find(" page "), std::string::npos) << quiet.err;
    EXPECT_EQ(Flash("write --port x --progress sometimes").code, 2);
}

// --hex: the file is opened as the Open command opens it and its image is what the device gets;
// a refused file stops the command before the port is used.
TEST_F(WriteOverPty, WritesTheOpenedFile) {
    // 16 bytes at 0x0100, 2 bytes at 0x7FFE (the last of the device's 32 KiB), in lower case.
    std::ofstream(dir_ / "dev.hex", std::ios::binary)
        << ":10010000000102030405060708090a0b0c0d0e0f77\n:027ffe00abcd09\n:00000001ff\n";
    std::ofstream(dir_ / "bad.hex", std::ios::binary) << ":10010000000102030405060708090a0b0c0d0e0f00\n";
    std::string expected(kGeometryBytes, '\xFF');
    for (int i = 0; i < 16; ++i) expected[0x100 + i] = static_cast<char>(i);
    expected[0x7FFE] = '\xAB';
    expected[0x7FFF] = '\xCD';
    {
        SimProcess sim(With(kGeometry, {"--describe", "171001"}));
        const ToolRun run = Flash("write --port " + Quoted(sim.LinkPath()) + " --hex dev.hex");
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_TRUE(FlashOf(sim) == expected) << "the device's flash differs from the file's image";
    }
    {
        SimProcess sim(With(kGeometry, {"--describe", "171001"}));
        const ToolRun run = Flash("write --port " + Quoted(sim.LinkPath()) + " --hex bad.hex");
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_EQ(run.err.rfind("error[firmware-refused]: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(" \xe2\x80\x94 Помилка контрольної суми у строці мікропрограми: 1!"), std::string::npos)
            << run.err;
        EXPECT_EQ(FlashOf(sim), std::string(kGeometryBytes, '\xFF'));
    }
}

// Devices that the command refuses exit 1 and are not erased.
TEST_F(WriteOverPty, RefusedDevicesExitOne) {
    const struct {
        const char* name;
        std::vector<std::string> device;
        std::string message;
        bool readFlash = true;  // 25 MB of flash is not worth reading back
        bool reset = true;      // refused after identification: the device is reset
    } cases[] = {
        {"memory shorter than the firmware", With(kShortGeometry, {"--describe", "171001"}),
         "error[firmware-does-not-fit]: Мікропрограма не вміщується в пам'ять приладу, запис неможливий!"},
        {"no blocks per page", {"--describe", "171001", "--blocks-per-page", "0"},
         "error[geometry-refused]: Невідома будова пам'яті приладу, запис неможливий!"},
        {"blocks of no bytes", {"--describe", "171001", "--block-size", "0"},
         "error[geometry-refused]: Невідома будова пам'яті приладу, запис неможливий!"},
        {"no pages", {"--describe", "171001", "--pages", "0"},
         "error[geometry-refused]: Невідома будова пам'яті приладу, запис неможливий!", false},
        {"loader 01", {"--loader", "01", "--describe", "171001"},
         "error[loader-refused]: 01 - невідома версія завантажувача мікроконтролера", true, false},
        {"this firmware", {"--describe", "171115"}, "error[same-version]: Дана версія вже записана в прилад!"},
        {"newer firmware", {"--describe", "171116"}, "error[newer-version]: В прилад вже записана новіша версія!"},
        // 65535 pages of 3 blocks of 128 bytes reach past the image (the options given last count).
        {"memory past the image", {"--describe", "171001", "--pages", "65535", "--blocks-per-page", "3"},
         "error[geometry-refused]: Невідома будова пам'яті приладу, запис неможливий!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(With(With(kGeometry, c.device), {"--verbose"}));
        const ToolRun run = Flash("write --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        // The refusal once, as the only line on stderr.
        EXPECT_TRUE(SaysOnly(run.err, c.message)) << run.err;
        EXPECT_EQ(run.out.find(kWritingStatus), std::string::npos) << run.out;
        if (c.readFlash) {
            const std::string flash = FlashOf(sim);
            EXPECT_EQ(flash.find_first_not_of('\xFF'), std::string::npos) << "the device was written";
        } else {
            sim.Stop();
        }
        // Never erased; reset unless the loader was refused.
        EXPECT_EQ(sim.Log().find("<- k0101;") != std::string::npos, c.reset) << sim.Log();
        EXPECT_EQ(sim.Log().find("<- k04"), std::string::npos) << sim.Log();
    }
}

// A port with nothing behind it: the device is not found.
TEST_F(WriteOverPty, SilentDeviceIsNotFound) {
    SimProcess sim(With(kGeometry, {"--drop-rate", "1"}));
    const ToolRun run = Flash("identify --port " + Quoted(sim.LinkPath()));
    EXPECT_EQ(run.code, 1) << run.out << run.err;
}

// The device hangs up in the middle of the write: the port's error is reported, the command says
// that the device holds part of the firmware and ends with 5 instead of hanging.
TEST_F(WriteOverPty, HangUpMidWriteIsAPartialWrite) {
    SimProcess sim(With(kGeometry, {"--describe", "171001", "--hangup-after", "60"}));
    const ToolRun run = Flash("write --port " + Quoted(sim.LinkPath()));
    EXPECT_EQ(run.code, 5) << run.out << run.err;
    EXPECT_NE(run.err.find("warning[partial-write]: The write stopped after the device's flash was erased"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("\nresult:       failed: partly written, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" (exit 5)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(kWritingStatus), std::string::npos) << run.out;
    // The read or the write error of the port.
    EXPECT_NE(run.err.find(" порт"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Необхідно повторно відкрити програму!"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(kWrittenStatus), std::string::npos) << run.out;
}

// A device that stops answering in the middle of the write, its port still open: with
// --stall-timeout the write ends as failed once that time has passed without an acknowledgement,
// with the step's error and exit 5, long before the 400 attempts (about 94 s) would have run out.
TEST_F(WriteOverPty, AStallTimeOutEndsTheWriteOfADeviceThatStoppedAnswering) {
    SimProcess sim(With(kGeometry, {"--describe", "171001", "--mute-after", "60", "--verbose"}));
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = Flash("write --stall-timeout 2 --port " + Quoted(sim.LinkPath()));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.code, 5) << run.out << run.err;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_TRUE(run.out.find("\nresult:       failed: partly written, erase-failed (exit 5)\n") != std::string::npos ||
                run.out.find("\nresult:       failed: partly written, write-failed (exit 5)\n") != std::string::npos ||
                run.out.find("\nresult:       failed: partly written, flash-failed (exit 5)\n") != std::string::npos)
        << run.out;
    // The error of the step that was not acknowledged, as after the 400 attempts.
    const auto said = [&](const std::string& head, const std::string& text) {
        const std::size_t at = run.err.find(head);
        return at != std::string::npos && run.err.find(text, at) != std::string::npos;
    };
    EXPECT_TRUE(said("error[erase-failed]: ", " \xe2\x80\x94 Помилка очистки - ") ||
                said("error[write-failed]: ", " \xe2\x80\x94 Помилка запису - ") ||
                said("error[flash-failed]: ", " \xe2\x80\x94 Помилка прошивки - "))
        << run.err;
    EXPECT_NE(run.err.find("warning[partial-write]: "), std::string::npos) << run.err;
    EXPECT_NE(sim.Log().find("(no answer: the device is mute)"), std::string::npos);
}

// Ctrl+C, SIGTERM and SIGHUP during the write stop it with the warning of the window's Ctrl+Del:
// the device is partially written; the exit code is 130, and the device holds only part of the
// image.
TEST_F(WriteOverPty, InterruptAndTerminationCancelTheWrite) {
    for (const std::string signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        SimProcess sim(With(kGeometry, {"--describe", "171001", "--answer-after", "3"}));
        const ToolRun run = RunScript(QuotedTool() + " write --port " + Quoted(sim.LinkPath()) +
                                      " & pid=$!; "
                                      "for i in $(seq 400); do grep -q 'Йде запис' stdout.txt && break; sleep 0.05; done; "
                                      "sleep 0.5; kill -" + signal + " $pid; wait $pid");
        EXPECT_EQ(run.code, 130) << run.out << run.err;
        EXPECT_NE(run.out.find("Зупинено користувачем"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("warning[cancelled]: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" \xe2\x80\x94 Зупинено користувачем! Мікропрограма записана частково!"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out.find(kWrittenStatus), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nresult:       cancelled: partly written (exit 130)\n"), std::string::npos) << run.out;
        const std::string flash = FlashOf(sim);
        EXPECT_NE(flash, ImageStart(kGeometryBytes));
    }
}

// Ctrl+C, SIGTERM and SIGHUP while the device is still being identified, with either write
// engine: the write stops before its first erase, says that the device was not touched, exits
// 130, and its record says the same. The flash is filled with 00 so that an erase would show.
TEST_F(WriteOverPty, AStopDuringIdentificationLeavesTheDeviceUntouched) {
    for (const std::string engine : {"", " --fast"}) {
        for (const std::string signal : {"INT", "TERM", "HUP"}) {
            SCOPED_TRACE(signal + engine);
            // Every answer 450 ms late: the fifth identify frame takes the first one's answer, and
            // the answers to the other four come before the description's. The signal goes once
            // the device has heard the first identify frame: with either engine most of a second
            // of identification is still to come then.
            SimProcess sim(
                With(kGeometry, {"--describe", "171001", "--fill", "00", "--answer-after", "450", "--verbose"}));
            const ToolRun run = RunScript(
                "rm -f report.jsonl; " + QuotedTool() + " write" + engine + " --port " + Quoted(sim.LinkPath()) +
                " --report report.jsonl & pid=$!; "
                "for i in $(seq 1200); do grep -q '<- k0202;' " + Quoted(sim.LogPath()) + " && break; sleep 0.05; done; "
                "kill -" + signal + " $pid; wait $pid");
            EXPECT_EQ(run.code, 130) << run.out << run.err;
            EXPECT_EQ(run.err,
                      "warning[cancelled]: The write was stopped before anything was erased: the device was not "
                      "touched.\n");
            EXPECT_EQ(run.out.find(kWritingStatus), std::string::npos) << run.out;
            const std::string report = ReadFile(dir_ / "report.jsonl");
            EXPECT_NE(report.find("\"written\":false"), std::string::npos) << report;
            EXPECT_NE(report.find("\"phase\":\"untouched\""), std::string::npos) << report;
            const std::string flash = FlashOf(sim);
            EXPECT_EQ(flash.size(), kGeometryBytes);
            EXPECT_EQ(flash.find_first_not_of('\0'), std::string::npos) << "the device was erased";
            EXPECT_EQ(sim.Log().find("<- k04"), std::string::npos) << sim.Log();
        }
    }
}

// A reader that goes away (a pipe into head) does not kill the write: it ends as it would, but
// with 6, not 0: the device is written, what it printed is lost (error[output]).
TEST_F(WriteOverPty, AClosedPipeDoesNotEndTheWrite) {
    SimProcess sim(kGeometry);
    const ToolRun run = RunScript("{ " + QuotedTool() + " write -p " + Quoted(sim.LinkPath()) +
                                  "; echo $? >code.txt; } | head -1; cat code.txt");
    EXPECT_EQ(run.out, kWritingStatus + "\n6\n") << run.err;
    EXPECT_EQ(run.err.rfind("error[output]", 0), 0u) << run.err;
    EXPECT_TRUE(FlashOf(sim) == ImageStart(kGeometryBytes)) << "the device's flash differs from the image";
}

// On a terminal of 80 columns the progress line is redrawn in place and never wider than 79
// characters, so that it never wraps.
TEST_F(WriteOverPty, ProgressFitsAnEightyColumnTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    // Held open until the tool has ended, so that the reader sees the terminal's end only then.
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // What the tool draws, read as it comes so that the terminal never fills.
    std::string drawn;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            drawn.append(buffer, static_cast<std::size_t>(n));
        }
    });
    {
        SimProcess sim(With(kGeometry, {"--describe", "171001", "--answer-after", "2"}));
        const ToolRun run = RunScript(QuotedTool() + " write -p " + Quoted(sim.LinkPath()) + " 2>" + Quoted(terminal));
        EXPECT_EQ(run.code, 0) << run.out;
    }
    close(slave);  // the last holder: the reader reads what is left, then the terminal's end
    reader.join();
    close(master);
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < drawn.size()) {
        std::size_t end = drawn.find_first_of("\r\n", start);
        if (end == std::string::npos) end = drawn.size();
        std::string line = drawn.substr(start, end - start);
        if (line.rfind("\x1b[K", 0) == 0) line.erase(0, 3);
        std::size_t characters = 0;
        for (const char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(characters, 79u) << line;
        if (line.find(" page ") != std::string::npos) ++lines;
        start = end + 1;
    }
    EXPECT_GT(lines, 1u) << "the progress was redrawn: " << drawn.substr(0, 400);
    EXPECT_NE(drawn.find("\r\x1b[K"), std::string::npos);
}

// The device hangs up after acknowledging every page, during the final reset: the firmware is
// in the device, which the command says, with exit 0.
TEST_F(WriteOverPty, HangUpDuringTheFinalResetLeavesTheFirmwareWritten) {
    // The first reset frame is the last one answered, however many attempts came before it.
    SimProcess sim(With(kGeometry, {"--describe", "171001", "--hangup-on", "01"}));
    const ToolRun run = Flash("write --port " + Quoted(sim.LinkPath()));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // The warning alone: the port's loss is no error here.
    EXPECT_EQ(run.err.rfind("warning[reset-lost]: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("the firmware is in the device"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.find("error["), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\nresult:       done (exit 0)\n"), std::string::npos) << run.out;
    EXPECT_TRUE(FlashOf(sim) == ImageStart(kGeometryBytes)) << "the device's flash differs from the image";
}

// --quiet: the summary alone on stdout (no status lines, no result messages), diagnostics on
// stderr as ever.
TEST_F(WriteOverPty, QuietLeavesOnlyTheSummaryOnStdout) {
    const struct {
        const char* name;
        std::vector<std::string> device;
        int code;
    } cases[] = {
        {"written", {"--describe", "171001"}, 0},
        {"refused", {"--describe", "171115"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(With(kGeometry, c.device));
        const ToolRun run = Flash("write -q -p " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE(run.out.find("result:       "), std::string::npos) << run.out;
        std::size_t start = 0;
        for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
            EXPECT_TRUE(IsSummaryLine(run.out.substr(start, end - start))) << run.out;
        }
        EXPECT_EQ(start, run.out.size()) << run.out;
        if (c.code == 1) {
            EXPECT_TRUE(SaysOnly(run.err, "error[same-version]: ", "Дана версія вже записана в прилад!")) << run.err;
        }
    }
}

// Ctrl+L from the command line: the reset frames reach the device, and a port where nothing
// answers them is told apart.
TEST_F(WriteOverPty, ResetCommand) {
    {
        SimProcess sim(kGeometry);
        const ToolRun run = Flash("reset --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Скинуто прилад!!!"), std::string::npos) << run.out;
    }
    {
        SimProcess sim(With(kGeometry, {"--drop-rate", "1"}));
        const ToolRun run = Flash("reset --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_EQ(run.err.rfind("error[no-answer]: Nothing answered the reset on ", 0), 0u) << run.err;
        // No word of a reset that nothing answered.
        EXPECT_EQ(run.out, "");
    }
}

// A system whose port list cannot be read (here: no /sys/class, as in some containers) still
// writes a port named on the command line, with a warning.
TEST_F(WriteOverPty, APortListThatCannotBeReadDoesNotStopAWrite) {
    if (RunScript("unshare -m sh -c 'mount -t tmpfs none /sys/class'").code != 0) {
        GTEST_SKIP() << "no mount namespace here";
    }
    SimProcess sim(With(kGeometry, {"--describe", "171001"}));
    const ToolRun run = RunScript("unshare -m sh -c 'mount -t tmpfs none /sys/class && exec \"$0\" \"$@\"' " +
                                  QuotedTool() + " write -p " + Quoted(sim.LinkPath()));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err.rfind("warning[port-list]: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(FlashOf(sim) == ImageStart(kGeometryBytes)) << "the device's flash differs from the image";
}

// A log file that cannot be created stops the command before the device is touched.
TEST_F(WriteOverPty, ALogThatCannotBeCreatedFailsBeforeTheDeviceIsTouched) {
    SimProcess sim(With(kGeometry, {"--describe", "171001", "--verbose"}));
    const ToolRun run = Flash("write --port " + Quoted(sim.LinkPath()) + " --log no-such-dir/write.log");
    EXPECT_EQ(run.code, 4) << run.out << run.err;
    sim.Stop();
    EXPECT_EQ(sim.Log().find("<- "), std::string::npos) << sim.Log();
}

// A firmware file that places no byte is refused when it is opened: the device hears nothing.
TEST_F(WriteOverPty, AFirmwareThatPlacesNoByteIsRefusedBeforeTheDeviceIsTouched) {
    std::ofstream(dir_ / "empty.hex", std::ios::binary) << ":020000040000FA\r\n:00000001FF\r\n";
    for (const std::string command : {"write", "identify"}) {
        SCOPED_TRACE(command);
        SimProcess sim(With(kGeometry, {"--describe", "171001", "--verbose"}));
        const ToolRun run = Flash(command + " -H empty.hex -p " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 3) << run.out << run.err;
        EXPECT_TRUE(SaysOnly(run.err, "error[firmware-empty]: ", "Мікропрограма не містить даних для запису!")) << run.err;
        sim.Stop();
        EXPECT_EQ(sim.Log().find("<- "), std::string::npos) << sim.Log();
    }
}

TEST_F(WriteOverPty, MissingPortIsASystemError) {
    const ToolRun run = Flash("identify --port " + Quoted((dir_ / "no-such-port").string()));
    EXPECT_EQ(run.code, 4) << run.out << run.err;
    EXPECT_TRUE(SaysOnly(run.err, "error[port-missing]: ",
                         "Спроба відкрити неіснуючий СОМ-порт: " + (dir_ / "no-such-port").string()))
        << run.err;
    // A path that is there but no serial port is named for what it is.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    for (const std::string& path : {dir_.string(), (dir_ / "fifo").string()}) {
        const ToolRun other = Flash("write -p " + Quoted(path));
        EXPECT_EQ(other.code, 4) << other.out << other.err;
        EXPECT_EQ(other.err.rfind("error[port-not-serial]: " + path + ": a ", 0), 0u) << other.err;
    }
}

}  // namespace
