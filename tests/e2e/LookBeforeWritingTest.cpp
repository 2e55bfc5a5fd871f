// identify --json and write --dry-run against mtr508-sim over a pseudo-terminal: the verdict on a
// device that would be written and on each kind of refusal, the same from both commands, and a
// device that is never erased by either. The flash starts programmed (00), so an erase would show.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/SimProcess.h"
#include "tests/support/ToolFixture.h"

namespace {

using namespace test_support;
using json = nlohmann::json;

// 128 pages of 4 blocks of 128 bytes: 64 KiB, the least that holds the built-in firmware; and
// half of that, which it does not fit.
const std::vector<std::string> kGeometry{"--pages", "128", "--blocks-per-page", "4", "--block-size", "128"};
const std::vector<std::string> kShortGeometry{"--pages", "64", "--blocks-per-page", "4", "--block-size", "128"};

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// What the refusals say, as the write says them.
const std::string kSameVersion = "error[same-version]: Дана версія вже записана в прилад!";
const std::string kNewerVersion = "error[newer-version]: В прилад вже записана новіша версія!";
const std::string kUnknownVersion = "error[unknown-version]: Невідомо що то є!";
const std::string kDoesNotFit =
    "error[firmware-does-not-fit]: Мікропрограма не вміщується в пам'ять приладу, запис неможливий!";
const std::string kGeometryRefused = "error[geometry-refused]: Невідома будова пам'яті приладу, запис неможливий!";

class LookBeforeWriting : public ToolFixture {
protected:
    // small.hex: two bytes at 0x7FFE, the end of a 32 KiB device.
    void WriteSmallFirmware() {
        std::ofstream(dir_ / "small.hex", std::ios::binary) << ":027ffe00abcd09\n:00000001ff\n";
    }

    // stdout as one JSON object on one line, and nothing else.
    static json OneObject(const ToolRun& run) {
        EXPECT_FALSE(run.out.empty()) << run.err;
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
        return json::parse(run.out);
    }
};

// The same device cases for both looks: the verdict of identify --json, and the exit and the only
// diagnostic of write --dry-run; neither erases the device, and the dry run resets it only when
// it refuses it, as the write does.
TEST_F(LookBeforeWriting, IdentifyJsonAndDryRunGiveTheWritesVerdict) {
    WriteSmallFirmware();
    const struct {
        const char* name;
        std::vector<std::string> device;
        std::string options;               // for both commands
        std::optional<std::string> tag;    // the verdict's: nothing when the device would be written
        std::string refusal;               // the dry run's stderr
        std::uint64_t bytes = 65536;
    } cases[] = {
        {"older firmware", With(kGeometry, {"--describe", "171001"}), "", std::nullopt, ""},
        {"this firmware", With(kGeometry, {"--describe", "171115"}), "", "same-version", kSameVersion},
        {"this firmware, forced", With(kGeometry, {"--describe", "171115"}), " --force", std::nullopt, ""},
        {"newer firmware", With(kGeometry, {"--describe", "171116"}), "", "newer-version", kNewerVersion},
        {"newer firmware, forced", With(kGeometry, {"--describe", "171116"}), " --force", std::nullopt, ""},
        {"no version", With(kGeometry, {"--describe", "MT-R508 controller"}), " --force", "unknown-version",
         kUnknownVersion},
        // A version is six decimal digits: six characters that are anything else are no version,
        // not even those that the framework's number rules read as a number.
        {"a version that is no number", With(kGeometry, {"--describe", "17A115"}), "", "unknown-version",
         kUnknownVersion},
        {"a version in hex notation", With(kGeometry, {"--describe", "$e60cF"}), " --force", "unknown-version",
         kUnknownVersion},
        {"a version with blanks and a sign", With(kGeometry, {"--describe", "  +171"}), "", "unknown-version",
         kUnknownVersion},
        {"memory shorter than the firmware", With(kShortGeometry, {"--describe", "171001"}), "",
         "firmware-does-not-fit", kDoesNotFit, 32768},
        // The chosen firmware is what counts: this one ends at the short memory's last byte.
        {"memory that holds the opened file", With(kShortGeometry, {"--describe", "171001"}), " -H small.hex",
         std::nullopt, "", 32768},
        {"no blocks per page", With(kGeometry, {"--describe", "171001", "--blocks-per-page", "0"}), "",
         "geometry-refused", kGeometryRefused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(With(c.device, {"--fill", "00", "--verbose"}));
        const ToolRun look = Flash("identify --json -p " + Quoted(sim.LinkPath()) + c.options);
        EXPECT_EQ(look.code, 0) << look.out << look.err;
        EXPECT_EQ(look.err, "");
        const json object = OneObject(look);
        EXPECT_EQ(object["port"], sim.LinkPath());
        EXPECT_EQ(object["loader"], "02");
        EXPECT_EQ(object["geometry"]["bytes"], c.bytes) << object.dump();
        EXPECT_EQ(object["verdict"]["would_write"], !c.tag) << object.dump();
        EXPECT_EQ(object["verdict"]["tag"], c.tag ? json(*c.tag) : json(nullptr)) << object.dump();
        // Identification alone: neither reset nor erased.
        EXPECT_EQ(sim.Log().find("<- k01"), std::string::npos) << sim.Log();

        const ToolRun dry = Flash("write --dry-run -p " + Quoted(sim.LinkPath()) + c.options);
        EXPECT_EQ(dry.code, c.tag ? 1 : 0) << dry.out << dry.err;
        if (c.tag) {
            EXPECT_TRUE(SaysOnly(dry.err, c.refusal)) << dry.err;
        } else {
            EXPECT_EQ(dry.err, "");
        }
        EXPECT_EQ(dry.out.find("Йде запис"), std::string::npos) << dry.out;
        EXPECT_EQ(dry.out.find("dry run:      every check passed") != std::string::npos, !c.tag) << dry.out;
        EXPECT_NE(dry.out.find(c.tag ? "\nresult:       refused: " + *c.tag + " (exit 1)\n" : "\nresult:       done (exit 0)\n"),
                  std::string::npos)
            << dry.out;

        const std::string flash = FlashOf(sim);
        EXPECT_EQ(flash.find_first_not_of('\0'), std::string::npos) << "the device was erased";
        EXPECT_EQ(sim.Log().find("<- k04"), std::string::npos) << sim.Log();
        // A refused device is reset, as the write resets it; one that would be written stays in its
        // loader.
        EXPECT_EQ(sim.Log().find("<- k0101;") != std::string::npos, c.tag.has_value()) << sim.Log();
    }
}

// The whole object of a device that would be written, and those of a device whose loader is
// refused and of a port where nothing answers: identify's exit code and diagnostic, the fields it
// did not reach null.
TEST_F(LookBeforeWriting, IdentifyJsonObjects) {
    {
        SimProcess sim(With(kGeometry, {"--describe", "171001"}));
        const ToolRun run = Flash("identify --json --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 0) << run.err;
        const json expected = {
            {"port", sim.LinkPath()},
            {"loader", "02"},
            {"geometry", {{"pages", 128}, {"blocks_per_page", 4}, {"block_size", 128}, {"bytes", 65536}}},
            {"description", "171001"},
            {"verdict", {{"would_write", true}, {"tag", nullptr}}},
        };
        EXPECT_EQ(OneObject(run), expected) << run.out;
    }
    {
        SimProcess sim(With(kGeometry, {"--describe", "171001", "--loader", "01"}));
        const ToolRun run = Flash("identify --json --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_TRUE(SaysOnly(run.err, "error[loader-refused]: 01 - невідома версія завантажувача мікроконтролера"))
            << run.err;
        const json object = OneObject(run);
        EXPECT_EQ(object["loader"], "01");
        EXPECT_EQ(object["geometry"]["pages"], 128);
        EXPECT_EQ(object["description"], nullptr);
        EXPECT_EQ(object["verdict"], json({{"would_write", false}, {"tag", "loader-refused"}}));
    }
    {
        SimProcess sim(With(kGeometry, {"--drop-rate", "1"}));
        const ToolRun run = Flash("identify --json --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_EQ(run.err.rfind("error[no-device]: ", 0), 0u) << run.err;
        const json expected = {
            {"port", sim.LinkPath()},
            {"loader", nullptr},
            {"geometry", nullptr},
            {"description", nullptr},
            {"verdict", {{"would_write", false}, {"tag", "no-device"}}},
        };
        EXPECT_EQ(OneObject(run), expected) << run.out;
    }
}

// A dry run's loader refusal and missing device end as the write's do, with the write's message.
TEST_F(LookBeforeWriting, DryRunOfAMissingOrRefusedLoader) {
    {
        SimProcess sim(With(kGeometry, {"--describe", "171001", "--loader", "01", "--verbose"}));
        const ToolRun run = Flash("write --dry-run --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_TRUE(SaysOnly(run.err, "error[loader-refused]: 01 - невідома версія завантажувача мікроконтролера"))
            << run.err;
        sim.Stop();
        EXPECT_EQ(sim.Log().find("<- k04"), std::string::npos) << sim.Log();
    }
    {
        SimProcess sim(With(kGeometry, {"--drop-rate", "1"}));
        const ToolRun run = Flash("write --dry-run --port " + Quoted(sim.LinkPath()));
        EXPECT_EQ(run.code, 1) << run.out << run.err;
        EXPECT_EQ(run.err.rfind("error[no-device]: ", 0), 0u) << run.err;
    }
}

// What the looks do not go with: refused as usage before any port is opened.
TEST_F(LookBeforeWriting, UsageErrors) {
    for (const std::string arguments : {"write --dry-run -p a -p b", "write --dry-run --wait -p a",
                                        "write --dry-run --report r.jsonl -p a"}) {
        SCOPED_TRACE(arguments);
        const ToolRun run = Flash(arguments);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "r.jsonl"));
    }
}

}  // namespace
