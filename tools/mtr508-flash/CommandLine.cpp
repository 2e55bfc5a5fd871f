/*
 * Reads the command line into an Invocation with CLI11: exactly one of six commands, each with its
 * options. It then checks what CLI11 does not: the numbers with their forms and ranges, LABEL=PORT
 * words, a slot name used twice, write's options that exclude one another, and two ports naming
 * one device. ParseCommandLine returns no value when the program should go on with the filled
 * Invocation. Otherwise it returns the exit code to end with, after printing help, the version or
 * a one-line usage error. The slot helpers read Labels and Ports by the same index, which the
 * parse keeps aligned.
 */
#include "tools/mtr508-flash/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <CLI/CLI.hpp>

#include <iostream>

#include "platform/SameSerialDevice.h"
#include "protocol/Description.h"
#include "tools/mtr508-flash/BoardAddress.h"
#include "tools/mtr508-flash/Diagnostics.h"
#include "tools/mtr508-flash/SlotLabel.h"

#ifndef MTR508_VERSION
// This is used when the build defines no version of its own; ToolVersion and VersionText both
// print it.
#define MTR508_VERSION "0.0.0"
#endif

namespace flash {
namespace {

// The largest --count and --stall-timeout taken.
constexpr int kMaxCount = 1000000;
constexpr int kMaxStallSeconds = 3600;

// These are the rates --baud accepts, as words. RateIndex gives a rate's place in this order,
// "115200" being 12. The --baud check is built from the same list, so any rate that passes the
// parse has an index.
constexpr const char* kRates[] = {"110",   "300",   "600",   "1200",  "2400",  "4800",   "9600",  "14400",
                                  "19200", "38400", "56000", "57600", "115200", "128000", "256000"};

// Printed under the top-level help as the reference for the exit codes and a station's ranking of
// them. It is plain text and must be kept in step with those codes by hand.
constexpr const char* kFooter =
    "PORT is a name from the port list (COM3, ttyUSB0) or a path (/dev/serial/by-id/..., a\n"
    "simulator's link); each -p takes one, and one device may be named only once (not as a link\n"
    "and its target, nor as COM5 and \\\\.\\COM5). Results (status lines, the identification, the\n"
    "write's summary; with -q the summary alone) go to stdout; every diagnostic goes to stderr as\n"
    "one line, \"error[TAG]: text\", \"warning[TAG]: ...\" or \"note[TAG]: ...\": a stable English\n"
    "tag, then, before the system's own Ukrainian text, the tag's English gist:\n"
    "  error[same-version]: same version already in the device \xe2\x80\x94 Дана версія вже записана в прилад!\n"
    "The summary's last line says how the write ended (\"result:       refused: same-version\n"
    "(exit 1)\"). A device's text is printed with its control characters escaped (\\x1b, \\r).\n"
    "\n"
    "Exit codes:\n"
    "  0    done: written (or identified, reset answered, text accepted, list printed); also a\n"
    "       port lost during the final reset, or a final reset not answered, after every page\n"
    "       was acknowledged (warned: the firmware is in the device, which must be switched off\n"
    "       and on to start)\n"
    "  1    nothing touched: no device answered, or it was refused before anything was erased\n"
    "       (its loader, the version it holds, a geometry the firmware does not fit); nothing\n"
    "       answered a reset\n"
    "  2    usage (error[usage]): an unknown command or option, a missing or wrong value (a\n"
    "       number out of its range, a label of other characters), a word after a port, one\n"
    "       device named twice, -q with -v\n"
    "  3    the firmware text was refused (also for a line that looks like a damaged record:\n"
    "       damaged-record), or is not the one --expect-sha256 names\n"
    "  4    system error before anything was erased: the port, a file, the port list; results\n"
    "       that could not be written to stdout (error[output]) by a command that writes nothing\n"
    "  5    partial write: the write stopped after its first erase (a step the device did not\n"
    "       acknowledge, the port lost, any system error): the device must be written again\n"
    "  6    unrecorded: the device is written, but what should be kept of it was not: its record\n"
    "       (--report: error[report]), its log (--log: error[file]) or its summary (stdout:\n"
    "       error[output]); a device not written ends with the more serious of its code and 4\n"
    "  130  cancelled (Ctrl+C, SIGTERM, SIGHUP; on Windows also Ctrl+Break and closing the\n"
    "       console), by identify, write or reset, within a second wherever it is: once the\n"
    "       pages run the device holds part of the firmware and must be written again; in the\n"
    "       final reset, every page acknowledged, the firmware is in but the device may not\n"
    "       have been reset (switch it off and on); before the first erase it is as it was\n"
    "\n"
    "A station (several ports, or --wait) exits 0 only when every device it wrote succeeded,\n"
    "else with the most serious code among its ports and devices, in this order: 5, 130, 6, 1,\n"
    "4, 3, 2 (a partially written device first; a written device without its record before a\n"
    "refused or missing one; those before a fault of the station's own port or files). A stop\n"
    "between two devices is no failure.\n";

// The one-line form of a usage error, "error[usage]: mtr508-flash write: TEXT (see ...)".
int UsageError(const CLI::App& app, const std::string& text) {
    // get_subcommands() gives the commands parsed so far, so an error in write reads "mtr508-flash
    // write: TEXT (see 'mtr508-flash --help')". Before any command is known, it reads
    // "mtr508-flash: TEXT".
    std::string program = "mtr508-flash";
    for (const CLI::App* command : app.get_subcommands()) program += " " + command->get_name();
    Diagnose(Severity::Error, "usage", program + ": " + text + " (see 'mtr508-flash --help')");
    return kExitUsage;
}

// CLI11's parse and validation errors come through here, with their what() as the text.
int UsageError(const CLI::App& app, const CLI::Error& error) {
    return UsageError(app, error.what());
}

// A number as the command line takes it: decimal digits, with a fraction where fraction is set
// ("2.5"), from min to max. Anything else (nan, inf, -1, 1e3, 0x10) is refused with the reason in
// words, never the number's own 300 digits.
std::optional<std::string> ReadNumber(const std::string& option, const std::string& text, bool fraction, double min,
                                      double max, const char* unit, double& value) {
    // Only an option that takes a fraction is split at its first point; a whole number must be all
    // digits or it is refused.
    const std::size_t point = fraction ? text.find('.') : std::string::npos;
    // digits refuses an empty range, so "", "2." and ".5" fail. A second point fails as a
    // non-digit after the first.
    const auto digits = [&](std::size_t from, std::size_t to) {
        return to > from && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                        text.begin() + static_cast<std::ptrdiff_t>(to),
                                        [](char c) { return c >= '0' && c <= '9'; });
    };
    const bool number = point == std::string::npos ? digits(0, text.size())
                                                   : digits(0, point) && digits(point + 1, text.size());
    // Long words are cut: a word of 300 characters shows as its first 20 followed by "...", while
    // one of 24 or fewer shows whole.
    const auto shown = [](const std::string& word) { return word.size() <= 24 ? word : word.substr(0, 20) + "..."; };
    if (!number) {
        return option + " takes " + (fraction ? "a number of seconds (such as 2.5)" : "a whole number") + ", not \"" +
               shown(text) + "\"";
    }
    // Only digits with at most one point reach strtod, so no sign, exponent or hex form can. A
    // very long digit string becomes a huge value or infinity and fails the range test below.
    value = std::strtod(text.c_str(), nullptr);
    if (value < min || value > max) {
        char range[96];
        // %.10g prints the bounds without trailing zeros: "--count must be between 1 and 1000000",
        // or "--stall-timeout must be between 0 and 3600 seconds". The blank before the unit is
        // added only when there is a unit.
        std::snprintf(range, sizeof range, " must be between %.10g and %.10g%s%s", min, max, *unit ? " " : "", unit);
        return option + range;
    }
    return std::nullopt;
}

}  // namespace

// Throws std::invalid_argument for a word that is not in kRates; "9600" gives 6.
int RateIndex(const std::string& rate) {
    const auto found = std::find(std::begin(kRates), std::end(kRates), rate);
    if (found == std::end(kRates)) throw std::invalid_argument("no such rate: " + rate);
    return static_cast<int>(found - std::begin(kRates));
}

std::string ToolVersion() {
    return MTR508_VERSION;
}

// Gives a slot's label if its -p had one. Labels may be shorter than Ports, and an empty label
// counts as none.
std::optional<std::string> SlotLabel(const Invocation& invocation, std::size_t i) {
    if (i < invocation.Labels.size() && !invocation.Labels[i].empty()) return invocation.Labels[i];
    return std::nullopt;
}

// Gives the name a slot is shown by: its label, or else its port. i must be below Ports.size().
std::string SlotName(const Invocation& invocation, std::size_t i) {
    return SlotLabel(invocation, i).value_or(invocation.Ports[i]);
}

// Gives the slot as it was typed: "left=COM5" when labelled, "COM5" when not.
std::string PortWordOf(const Invocation& invocation, std::size_t i) {
    const auto label = SlotLabel(invocation, i);
    return label ? *label + "=" + invocation.Ports[i] : invocation.Ports[i];
}

// This is the text of -V and --version; the built-in firmware's version in it comes from
// protocol::kTargetVersion.
std::string VersionText() {
    return std::string("mtr508-flash ") + MTR508_VERSION + "\nbuilt-in firmware: MT-R508 of 15.11.17 (version " +
           protocol::kTargetVersion + ")";
}

// Fills invocation as it goes, so when a code is returned its contents may be only partly set.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Invocation& invocation) {
    CLI::App app("mtr508-flash: writes firmware into MT-R508 devices through their serial bootloader.",
                 "mtr508-flash");
    app.footer(kFooter);
    // Exactly one command is required: none, or two, is a parse error.
    app.require_subcommand(1, 1);
    app.set_version_flag("-V,--version", VersionText(), "print the version and the built-in firmware's date");

    // Adds -p and -b to a command. several is true for write alone, where -p may repeat, each time
    // taking one word.
    const auto addPort = [&](CLI::App* command, bool several) {
        auto* option = command->add_option("-p,--port", invocation.Ports,
                                           several ? "a device's serial port; several ports, each with its -p,\n"
                                                     "make a station\n"
                                                     "LABEL=PORT names the port's slot (a socket of the\n"
                                                     "fixture: -p 1=/dev/serial/by-id/..., -p left=COM5) in\n"
                                                     "the station's lines, its summary and the records; a\n"
                                                     "label is A-Z a-z 0-9 _ . - and one slot's alone (a\n"
                                                     "word with \"/\" or \"\\\" before its \"=\" is a path)"
                                                   : "the device's serial port")
                           ->required()
                           ->type_name("PORT")
                           ->allow_extra_args(false);  // one port a -p: a word after it is no port
        // identify and reset take a single -p with a single port.
        if (!several) option->expected(1);
        // The check takes only the words in kRates, so the later RateIndex finds any rate that was
        // given.
        command->add_option("-b,--baud", invocation.Baud, "the line's rate: 110 .. 256000 (default 115200)")
            ->type_name("RATE")
            ->check(CLI::IsMember(std::vector<std::string>(std::begin(kRates), std::end(kRates))).name(""));
    };
    const auto addHex = [&](CLI::App* command, const char* what) {
        command->add_option("-H,--hex", invocation.Hex, what)->type_name("FILE");
    };

    CLI::App* ports = app.add_subcommand("ports", "list the system's serial ports, one name a line");
    ports->add_flag("-l,--long", invocation.Long,
                    "with each port's driver, USB ids, maker, product, serial number and by-id link");

    CLI::App* check = app.add_subcommand(
        "check", "test a firmware text (the built-in one, or FILE) as opening it does, and build its image");
    check->footer(
        "After the status line and what identifies the firmware, each line of the text that is no\n"
        "record, which the build steps over, with why. A line that looks like a damaged record\n"
        "(hex digits without the colon, or blanks or invisible characters before the colon) would\n"
        "leave its bytes erased: such a text is refused with error[damaged-record] and exit 3, by\n"
        "write and identify too. A UTF-8 byte-order mark at the file's start is left out.");
    addHex(check, "the Intel HEX file to test instead of the built-in firmware");
    // Only check has --dump-image; CheckCommand writes the image only for an accepted text.
    check->add_option("--dump-image", invocation.DumpImage, "write the 20,000,000 image bytes of an accepted text")
        ->type_name("OUT");

    CLI::App* identify = app.add_subcommand("identify", "find the device's bootloader and show its description");
    addPort(identify, false);
    addHex(identify, "open this Intel HEX file first");
    // identify's --log holds the description only; write's --log holds the frames as well.
    identify->add_option("--log", invocation.Log, "write the device's description to FILE")->type_name("FILE");
    identify->add_flag(
        "--json",
        invocation.Json,
        "print one JSON object on stdout instead of the results: port, loader, geometry,\n"
        "description, and the verdict on the device for this firmware (-H or the built-in\n"
        "one): would_write, and tag, the tag the write would refuse it with, or null; also\n"
        "when no device answers (nulls, tag no-device). Without it the results end with\n"
        "the same as lines: port, device, loader, geometry, and verdict: would write, or\n"
        "would refuse: TAG");
    // Gives the verdict that write --force would reach, without writing anything.
    identify->add_flag("--force", invocation.Force, "the verdict of write --force");

    CLI::App* write = app.add_subcommand("write", "write the built-in firmware (or FILE) into the device");
    addPort(write, true);
    addHex(write, "write this Intel HEX file instead of the built-in firmware");
    write->add_option("--log", invocation.Log, "write the description and the log of every frame sent to FILE")
        ->type_name("FILE");
    // Read as a word and turned into a ProgressMode at the very end, after every other check has
    // passed.
    std::string progress = "auto";
    write->add_option("--progress", progress,
                      "progress on stderr: redrawn in place on a terminal (auto, the default), a line a\n"
                      "second elsewhere (always), or none (never)")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "always", "never"}).name(""));
    // The flag is kept so that -v can exclude it: -q together with -v is a usage error.
    auto* quiet = write->add_flag("-q,--quiet", invocation.Quiet,
                                  "no status lines, no messages and no progress: the summary alone on stdout,\n"
                                  "diagnostics on stderr");
    write->add_flag("-v,--verbose", invocation.Verbose, "also every frame sent, on stderr")->excludes(quiet);
    write->add_flag("--fast", invocation.Fast,
                    "end each exchange as soon as its reply has come, throw away input that waits before\n"
                    "each frame, and only erase pages that the image leaves blank (all FF)");
    write->add_flag("--force", invocation.Force,
                    "write also a device that holds this firmware or a newer one (rework,\n"
                    "downgrades); a device whose describe reply names no version (the head k83\n"
                    "and six decimal digits) is refused all the same (unknown-version)");
    write->add_flag("-w,--wait", invocation.Wait,
                    "a station: wait for a device on each port, write it, wait until it is gone (it\n"
                    "has answered nothing for 2 s, or its port disappears), and again, whether it\n"
                    "was written, refused or failed, until --count or Ctrl+C; the probe is the short\n"
                    "wake-up and identify exchange, and a missing port counts as no device yet");
    // --count, like --stall-timeout, --progress-width and --progress-every, is read as a string
    // and checked by ReadNumber below. A refusal therefore carries this program's wording and
    // range, not CLI11's.
    std::optional<std::string> count;
    write->add_option("-n,--count", count,
                      "with --wait: stop after N devices written per port (a refused or failed\n"
                      "device does not count), 1 .. " + std::to_string(kMaxCount))
        ->type_name("N");
    write->add_option("--report", invocation.Report,
                      "append one JSON object per device attempt to FILE (JSON Lines), also when the\n"
                      "write fails or is stopped")
        ->type_name("FILE");
    write->add_option("--expect-sha256", invocation.ExpectSha256,
                      "write only the firmware whose file or image SHA-256 (as 'check' prints them) is\n"
                      "HEX, 64 hex digits; another is refused before any device is touched (exit 3)")
        ->type_name("HEX")
        ->check(CLI::Validator(
            [](const std::string& hex) {
                // Upper- and lower-case hex digits are both accepted. Each byte is taken as
                // unsigned char so that isxdigit gets a value it is defined for. An empty string
                // from the check means accepted; any other string is its reason.
                const bool digits = std::all_of(hex.begin(), hex.end(),
                                                [](unsigned char c) { return std::isxdigit(c) != 0; });
                return hex.size() == 64 && digits ? std::string() : "needs 64 hex digits";
            },
            "", ""));
    std::optional<std::string> stallTimeout;
    write->add_option("--stall-timeout", stallTimeout,
                      "end the write as failed once the device has acknowledged nothing for SECONDS\n"
                      "(exit 5 once erased), instead of after 400 unacknowledged attempts; 0 .. " +
                          std::to_string(kMaxStallSeconds) + ",\n0 (the default): off")
        ->type_name("SECONDS");
    write->add_flag("--dry-run", invocation.DryRun,
                    "identify the device and make every check a write makes before its first erase\n"
                    "(loader, version, with --force too, geometry, fit), then stop: exit 0 when it\n"
                    "would be written (left in its loader, not reset), 1 with the refusal's tag when\n"
                    "not (reset, as a write's refusal does); nothing is erased. One port, no --wait,\n"
                    "no --report");
    write->add_option("--board", invocation.Board,
                      "serve the station's board, a read-only web page of its slots, at\n"
                      "http://ADDR:PORT/ (ADDR 127.0.0.1 when not given; PORT 0: a free one, said on\n"
                      "stderr); also /status.json and /events (server-sent events)")
        ->type_name("[ADDR:]PORT")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // The text is parsed here only to validate it and the result is discarded;
                // ParseBoardAddress's reason becomes the usage error's text.
                try {
                    ParseBoardAddress(text);
                    return std::string();
                } catch (const std::invalid_argument& error) {
                    return std::string(error.what());
                }
            },
            "", ""));
    // group("") keeps these options out of the help; they are still parsed and stored like the
    // others.
    write->add_flag("--worker", invocation.Worker)->group("");
    std::optional<std::string> progressWidth;
    std::optional<std::string> progressEvery;
    // Both are read as strings for ReadNumber, like --count.
    write->add_option("--progress-width", progressWidth)->group("");
    write->add_option("--progress-every", progressEvery)->group("");
    write->add_option("--firmware-copy", invocation.FirmwareCopy)->group("");
    write->add_option("--firmware-sha256", invocation.FirmwareSha256)->group("");
    write->add_flag("--after-device", invocation.AfterDevice)->group("");
    write->footer(
        "Ctrl+C, SIGTERM or SIGHUP (on Windows Ctrl+C, Ctrl+Break or closing the console) end the\n"
        "write within a second wherever it is (identification, between attempts, in a wait, while a\n"
        "step is retried, in the final reset), with nothing more sent: before the first erase the\n"
        "device is untouched; once the pages run it holds part of the firmware and must be written\n"
        "again; in the final reset the firmware is in but the device may not have been reset.\n"
        "warning[cancelled] says which, the exit code is 130, --report records it. A second Ctrl+C\n"
        "changes nothing: the warning and the record are still written; a station waits until every\n"
        "worker has recorded its device.");

    CLI::App* reset = app.add_subcommand("reset", "send the reset command to the device without writing");
    addPort(reset, false);

    CLI::App* report = app.add_subcommand(
        "report", "sum up the records of write --report per slot (or port): attempts, written, yield, durations");
    report->add_option("FILE", invocation.ReportFiles, "a report file (JSON Lines, as write --report appends)")
        ->required()
        ->type_name("FILE");
    report->add_flag("--json", invocation.Json, "print one JSON object (slots and total) instead of the table");
    report->footer(
        "Per slot (the record's slot label, or its port): attempts; written (exit 0 or 6, every page\n"
        "acknowledged); refused (exit 1 or 3); partial (5); cancelled (130); failed (any other code);\n"
        "yield, the written share of the attempts in per cent; the median and the 95th percentile\n"
        "(nearest rank) of the written devices' durations in seconds; the firmware hashes seen; then\n"
        "the total. A record cut short (a power cut or a full disk while it was appended) is left\n"
        "out wherever it is, with warning[report-torn]: FILE:LINE, and the records after it count;\n"
        "blank lines are skipped. A file that cannot be read (error[file]) or a line that is no\n"
        "record and no cut one (error[report-invalid]: FILE:LINE) ends the command with 4 and no\n"
        "summary.");

    // A first word that is no option and no command: say so, rather than that a command is missing.
    const auto known = [&](const std::string& word) {
        // get_subcommands({}) with an empty filter lists every command, parsed or not.
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == word) return true;
        }
        return false;
    };
    // Checked before parsing: "mtr508-flash wirte -p COM3" reports unknown command 'wirte' with
    // kExitUsage, where require_subcommand would only report a missing command. A first word
    // starting with '-' is left to CLI11.
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        Diagnose(Severity::Error, "usage",
                 std::string("mtr508-flash: unknown command '") + argv[1] + "' (see 'mtr508-flash --help')");
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // A command's own help, or every command with its options.
        const bool command = !app.get_subcommands().empty();
        std::cout << app.help("", command ? CLI::AppFormatMode::Normal : CLI::AppFormatMode::All) << std::flush;
        return kExitDone;
    } catch (const CLI::CallForVersion&) {
        std::cout << VersionText() << std::endl;
        return kExitDone;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All) << std::flush;
        return kExitDone;
    } catch (const CLI::ParseError& error) {
        return UsageError(app, error);
    }
    // Because of require_subcommand(1, 1), exactly one of these was parsed, and it sets Command.
    const std::pair<CLI::App*, CommandName> commands[] = {{ports, CommandName::Ports},
                                                          {check, CommandName::Check},
                                                          {identify, CommandName::Identify},
                                                          {write, CommandName::Write},
                                                          {reset, CommandName::Reset},
                                                          {report, CommandName::Report}};
    for (const auto& [command, name] : commands) {
        if (command->parsed()) invocation.Command = name;
    }
    // The numbers, each within its range.
    const struct {
        const char* option;
        const std::optional<std::string>& text;
        bool fraction;
        double min;
        double max;
        const char* unit;
        std::function<void(double)> keep;
    } numbers[] = {
        {"--count", count, false, 1, kMaxCount, "", [&](double v) { invocation.Count = static_cast<int>(v); }},
        {"--stall-timeout", stallTimeout, true, 0, kMaxStallSeconds, "seconds",
         [&](double v) { invocation.StallTimeout = v; }},
        {"--progress-width", progressWidth, false, 0, 65535, "", [&](double v) { invocation.ProgressWidth = static_cast<int>(v); }},
        {"--progress-every", progressEvery, false, 10, 60000, "ms",
         [&](double v) { invocation.ProgressEvery = static_cast<int>(v); }},
    };
    // The first refusal ends the parse. For example, --count 0 gives "--count must be between 1
    // and 1000000".
    for (const auto& number : numbers) {
        if (!number.text) continue;
        double value = 0;
        if (const auto refused = ReadNumber(number.option, *number.text, number.fraction, number.min, number.max,
                                            number.unit, value)) {
            return UsageError(app, *refused);
        }
        // Whole-number options pass through static_cast<int>, which is exact here because fraction
        // is false and every max is at most 1000000.
        number.keep(value);
    }
    // -p LABEL=PORT: the labels apart from the ports, each slot's name (label, or port) once.
    for (std::string& word : invocation.Ports) {
        // SplitPortWord turns "left=COM5" into label "left" and port "COM5". word is replaced by
        // the port, and Labels gets one entry per port (empty when there is no label), so both
        // vectors share indices.
        try {
            PortWord split = SplitPortWord(word);
            word = split.Port;
            invocation.Labels.push_back(split.Label);
        } catch (const std::invalid_argument& error) {
            return UsageError(app, "--port: " + std::string(error.what()));
        }
    }
    // Names clash only where at least one of the two slots is labelled. "-p COM4 -p COM4=COM5" is
    // refused, because slot 1's label equals slot 0's port. Two equal unlabelled ports pass here
    // and, for write, are caught by SameSerialDevice below.
    for (std::size_t i = 1; i < invocation.Ports.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const std::string name = SlotName(invocation, i);
            if ((SlotLabel(invocation, i) || SlotLabel(invocation, j)) && name == SlotName(invocation, j)) {
                return UsageError(app, CLI::ValidationError("--port", "the slot " + name + " is named twice"));
            }
        }
    }
    // These combinations belong to write alone; the other commands skip them.
    if (invocation.Command == CommandName::Write) {
        // A positive Count, such as a given --count leaves, needs --wait.
        if (invocation.Count > 0 && !invocation.Wait) {
            return UsageError(app, CLI::ValidationError("--count", "needs --wait"));
        }
        // --log is one file for one device, while a station or --wait handles several devices.
        if (invocation.Log && (invocation.Ports.size() > 1 || invocation.Wait)) {
            return UsageError(app, CLI::ValidationError("--log", "takes one device; --report records every device"));
        }
        // A dry run identifies and checks a single device once, so it takes neither several ports
        // nor --wait.
        if (invocation.DryRun && (invocation.Ports.size() > 1 || invocation.Wait)) {
            return UsageError(app, CLI::ValidationError("--dry-run", "takes one device, without --wait"));
        }
        // The board serves a station's slots, so it is refused together with the one-device
        // options.
        if (invocation.Board && (invocation.DryRun || invocation.Log)) {
            return UsageError(app, CLI::ValidationError("--board", "serves a station: not with --dry-run or --log"));
        }
        // A dry run writes no record, so --report would stay empty.
        if (invocation.DryRun && invocation.Report) {
            return UsageError(app, CLI::ValidationError("--dry-run", "writes no record: it cannot go with --report"));
        }
        // Two workers on one device: the second would find it busy, after the first had begun.
        const auto& ports = invocation.Ports;
        // Every pair is compared, so n ports take n(n-1)/2 calls. This catches, as the footer
        // says, a link and its target, or COM5 and \\.\COM5.
        for (std::size_t i = 1; i < ports.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (platform::SameSerialDevice(ports[j], ports[i])) {
                    return UsageError(app, CLI::ValidationError(
                                               "--port", ports[i] + " names the same device as " + ports[j]));
                }
            }
        }
    }
    // Any word other than always or never means auto; the --progress check allows only the three.
    invocation.Progress = progress == "always" ? ProgressMode::Always
                          : progress == "never" ? ProgressMode::Never
                                                : ProgressMode::Auto;
    // No value means the program goes on with invocation filled and checked.
    return std::nullopt;
}

}  // namespace flash
