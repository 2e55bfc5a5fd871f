// What the command line says, for a technician who reads no Ukrainian and for a terminal that must
// not be driven by a device: usage errors as error[usage] lines that say in words what is wrong
// (numbers, labels), an English gist between the tag and the system's Ukrainian text, the
// write's result in words with its tag, identify's labelled lines with the verdict, and a
// device's text with its control characters escaped. Against mtr508-sim over pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/SimProcess.h"
#include "tests/support/ToolFixture.h"

namespace {

using namespace test_support;

const std::vector<std::string> kSmall{"--pages", "16", "--blocks-per-page", "4", "--block-size", "64"};

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

class Messages : public ToolFixture {};

// A command line the tool cannot use: one error[usage] line that says what is wrong in words,
// exit 2, nothing on stdout. No number is printed as the limit of a type (CLI11's "not in range
// 0.000000 to 1797693134862315708145274...").
TEST_F(Messages, UsageErrorsSayWhatIsWrong) {
    const std::string manyDigits(300, '9');
    const struct {
        std::string arguments;
        std::string says;
    } cases[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"write -p x --bogus", "--bogus"},
        {"write -p x -b 1234", "--baud"},
        // Seconds: a decimal number from 0 to an hour; nothing else is a number here.
        {"write -p x --stall-timeout nan", "--stall-timeout takes a number of seconds (such as 2.5), not \"nan\""},
        {"write -p x --stall-timeout inf", "--stall-timeout takes a number of seconds"},
        {"write -p x --stall-timeout -1", "--stall-timeout takes a number of seconds"},
        {"write -p x --stall-timeout 1e400", "--stall-timeout takes a number of seconds"},
        {"write -p x --stall-timeout 0x10", "--stall-timeout takes a number of seconds"},
        {"write -p x --stall-timeout 2,5", "--stall-timeout takes a number of seconds"},
        {"write -p x --stall-timeout ''", "--stall-timeout takes a number of seconds"},
        {"write -p x --stall-timeout 3600.5", "--stall-timeout must be between 0 and 3600 seconds"},
        {"write -p x --stall-timeout " + manyDigits, "--stall-timeout must be between 0 and 3600 seconds"},
        // Counts: whole numbers.
        {"write -p x --wait --count 0", "--count must be between 1 and 1000000"},
        {"write -p x --wait --count " + manyDigits, "--count must be between 1 and 1000000"},
        {"write -p x --count 1000000", "--count: needs --wait"},  // the number taken, the option not
        {"write -p x --wait --count -3", "--count takes a whole number, not \"-3\""},
        {"write -p x --wait --count 1.5", "--count takes a whole number"},
        {"write -p x --wait --count 1e3", "--count takes a whole number"},
        {"write -p x --wait --count 0x10", "--count takes a whole number"},
        // The station's own options for its workers.
        {"write -p x --progress-every 0", "--progress-every must be between 10 and 60000 ms"},
        {"write -p x --progress-width -5", "--progress-width takes a whole number"},
        {"write -p x --board ' 80'", "--board"},
        {"write -p x --board 0x50", "--board"},
        // A label outside its characters was meant as a label: refused, not taken as a port's name.
        {"write -p 'left side=ttyNOSUCH'", "a slot's label (before \"=\") is made of A-Z a-z 0-9 _ . - only: left side="},
        {"write -p 'лівий=ttyNOSUCH'", "is made of A-Z a-z 0-9 _ . - only: лівий=ttyNOSUCH"},
        {"write -p 'a:b=ttyNOSUCH' -p c", "is made of A-Z a-z 0-9 _ . - only: a:b=ttyNOSUCH"},
        {"identify -p 'é=ttyNOSUCH'", "is made of A-Z a-z 0-9 _ . - only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.substr(0, 60));
        const ToolRun run = Flash(c.arguments);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_EQ(run.err.rfind("error[usage]: mtr508-flash", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("179769"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(manyDigits), std::string::npos) << "the number repeated";
        EXPECT_EQ(run.out, "");
    }
    // What is taken: 0 (off) and a fraction of a second; a path with "=" before which a "/" or a
    // "\" stands is a port as it stands (the port is then missing: exit 4).
    for (const std::string arguments :
         {"write -p ttyNOSUCH --stall-timeout 0", "write -p ttyNOSUCH --stall-timeout 2.5",
          "write -p './a b=c'", "write -p 'a\\b=c'"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = Flash(arguments);
        EXPECT_EQ(run.code, 4) << run.err;
        EXPECT_EQ(run.err.rfind("error[port-missing]: ", 0), 0u) << run.err;
    }
}

// The system's Ukrainian texts come after the tag's English gist; the command line's own English
// texts stand alone. The write's summary says how it ended in words, with the tag.
TEST_F(Messages, EveryRefusalHasAnEnglishGist) {
    const struct {
        const char* name;
        std::vector<std::string> device;
        std::string err;     // the whole of stderr
        std::string result;  // the summary's last line
    } cases[] = {
        {"same version", With(kSmall, {"--describe", "171115", "--pages", "2048"}),
         "error[same-version]: same version already in the device \xe2\x80\x94 Дана версія вже записана в прилад!\n",
         "result:       refused: same-version (exit 1)\n"},
        {"newer version", With(kSmall, {"--describe", "171116", "--pages", "2048"}),
         "error[newer-version]: a newer version is already in the device \xe2\x80\x94 В прилад вже записана новіша "
         "версія!\n",
         "result:       refused: newer-version (exit 1)\n"},
        {"no version", With(kSmall, {"--describe", "MT-R508", "--pages", "2048"}),
         "error[unknown-version]: the device's firmware version is unknown \xe2\x80\x94 Невідомо що то є!\n",
         "result:       refused: unknown-version (exit 1)\n"},
        {"too small", With(kSmall, {"--describe", "171001"}),
         "error[firmware-does-not-fit]: the firmware does not fit the device's memory \xe2\x80\x94 Мікропрограма не "
         "вміщується в пам'ять приладу, запис неможливий!\n",
         "result:       refused: firmware-does-not-fit (exit 1)\n"},
        // A device's loader version first, the system's text after it: still a gist.
        {"another loader", With(kSmall, {"--describe", "171001", "--loader", "01"}),
         "error[loader-refused]: the device's loader is not one this tool writes \xe2\x80\x94 01 - невідома версія "
         "завантажувача мікроконтролера\n",
         "result:       refused: loader-refused (exit 1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(c.device);
        const ToolRun run = Flash("write -q -p " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_GE(run.out.size(), c.result.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), c.result.size())), c.result) << run.out;
    }
    const ToolRun missing = Flash("identify -p " + Quoted((dir_ / "no-such-port").string()));
    EXPECT_EQ(missing.code, 4);
    EXPECT_EQ(missing.err, "error[port-missing]: no such serial port \xe2\x80\x94 Спроба відкрити неіснуючий СОМ-порт: " +
                               (dir_ / "no-such-port").string() + "\n");
    EXPECT_EQ(missing.out, "");
    // English already: no gist.
    std::ofstream(dir_ / "plain-file") << "not a port\n";
    const ToolRun notSerial = Flash("identify -p ./plain-file");
    EXPECT_EQ(notSerial.code, 4);
    EXPECT_EQ(notSerial.err.rfind("error[port-not-serial]: ", 0), 0u) << notSerial.err;
    EXPECT_EQ(notSerial.err.find("\xe2\x80\x94"), std::string::npos) << notSerial.err;
}

// Plain identify ends its results with labelled lines like the write's summary and the write's
// verdict on the device: would write, or would refuse with the tag (--force: as write --force).
TEST_F(Messages, IdentifySaysWhatItFoundInLabelledLines) {
    const std::string geometry = "geometry:     2048 pages x 4 blocks x 64 bytes = 524288 bytes\n";
    {
        SimProcess sim(With(kSmall, {"--describe", "171001", "--pages", "2048"}));
        const ToolRun run = Flash("identify -p " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("\nport:         " + sim.LinkPath() + "\ndevice:       171001\nloader:       02\n" +
                               geometry + "verdict:      would write\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
    {
        SimProcess sim(With(kSmall, {"--describe", "171115", "--pages", "2048"}));
        const ToolRun run = Flash("identify -p " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("\ndevice:       171115\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(geometry + "verdict:      would refuse: same-version\n"), std::string::npos) << run.out;
        const ToolRun forced = Flash("identify --force -p " + Quoted(sim.LinkPath()));
        EXPECT_NE(forced.out.find(geometry + "verdict:      would write\n"), std::string::npos) << forced.out;
    }
    {
        SimProcess sim(With(kSmall, {"--drop-rate", "1"}));
        const ToolRun run = Flash("identify -p " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(run.out, "port:         " + sim.LinkPath() + "\nverdict:      would refuse: no-device\n");
        EXPECT_EQ(run.err.rfind("error[no-device]: no device answered \xe2\x80\x94 ", 0), 0u) << run.err;
    }
}

// A device whose description carries terminal controls (colour, a window title, a bell, a C1
// control from 1251's unused 0x98) reaches the terminal escaped, in every place it is printed.
TEST_F(Messages, ADevicesControlCharactersAreEscaped) {
    SimProcess sim(With(kSmall, {"--describe", "\x1b[31mRED\x07\x98x\r\nline2\x1b]0;title\x07", "--pages", "2048"}));
    const std::string escaped = "\\x1b[31mRED\\x07\\u0098x / line2\\x1b]0;title\\x07";
    const ToolRun look = Flash("identify -p " + Quoted(sim.LinkPath()));
    EXPECT_NE(look.out.find("\ndevice:       " + escaped + "\n"), std::string::npos) << look.out;
    EXPECT_NE(look.out.find("\n\\x1b[31mRED\\x07\\u0098x\n"), std::string::npos) << "the identification's message";
    const ToolRun write = Flash("write -v -p " + Quoted(sim.LinkPath()));
    EXPECT_NE(write.out.find("device:       " + escaped + "\n"), std::string::npos) << write.out;
    EXPECT_NE(write.err.find("note[frame]: \\x1b[31mRED\\x07\\u0098x\n"), std::string::npos) << write.err;
    for (const ToolRun* run : {&look, &write}) {
        for (const std::string& text : {run->out, run->err}) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
            EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
            EXPECT_EQ(text.find("\xc2\x98"), std::string::npos) << text;
            EXPECT_EQ(text.find('\r'), std::string::npos) << text;
        }
    }
}

}  // namespace
