// The operator's board's model: the slots' states as the workers' news come, the counts, yields
// and totals, the last records, its JSON; the workers' news lines; the board's address.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mtr508-flash/BoardAddress.h"
#include "tools/mtr508-flash/OperatorBoard.h"
#include "tools/mtr508-flash/SlotNews.h"
#include "tools/mtr508-flash/TagGists.h"

namespace {

using flash::BoardRecord;
using flash::OperatorBoard;
using flash::SlotState;
using nlohmann::json;

BoardRecord Ended(SlotState outcome, int code, const char* tag, const char* reason, const char* description) {
    BoardRecord record;
    record.Outcome = outcome;
    record.Code = code;
    if (tag) record.Tag = tag;
    record.Reason = reason;
    record.Description = description;
    record.Seconds = 2.345;
    record.Ended = "2024-05-17T09:30:12.345Z";
    return record;
}

json Slot(const OperatorBoard& board, std::size_t i) {
    return json::parse(board.Json())["slots"][i];
}

// A slot through a device's cycle: waiting, writing with its percent, done (take it off), waiting
// for the next, then a refused device with its reason, which waiting keeps and the next write
// clears.
TEST(OperatorBoard, ASlotThroughItsDevices) {
    OperatorBoard board({{"1", "/dev/ttyUSB0"}, {"", "/dev/ttyUSB1"}});
    json slot = Slot(board, 0);
    EXPECT_EQ(slot["slot"], "1");
    EXPECT_EQ(slot["port"], "/dev/ttyUSB0");
    EXPECT_EQ(slot["state"], "waiting");
    EXPECT_TRUE(slot["yield"].is_null());
    EXPECT_TRUE(Slot(board, 1)["slot"].is_null()) << "a slot without a label";

    EXPECT_TRUE(board.Writing(0, 45));
    EXPECT_FALSE(board.Writing(0, 45)) << "the same percent again is no change";
    slot = Slot(board, 0);
    EXPECT_EQ(slot["state"], "writing");
    EXPECT_EQ(slot["percent"], 45);

    EXPECT_TRUE(board.Recorded(0, Ended(SlotState::Done, 0, nullptr, "", "171001")));
    slot = Slot(board, 0);
    EXPECT_EQ(slot["state"], "done");
    EXPECT_EQ(slot["percent"], 100);
    EXPECT_EQ(slot["written"], 1);
    EXPECT_EQ(slot["description"], "171001");
    EXPECT_TRUE(slot["reason"].is_null());

    EXPECT_TRUE(board.Waiting(0));
    EXPECT_FALSE(board.Waiting(0));
    EXPECT_TRUE(board.Recorded(0, Ended(SlotState::Refused, 1, "same-version", "Дана версія вже записана в прилад!",
                                        "171115")));
    slot = Slot(board, 0);
    EXPECT_EQ(slot["state"], "refused");
    EXPECT_EQ(slot["tag"], "same-version");
    EXPECT_EQ(slot["gist"], "same version already in the device");
    EXPECT_EQ(slot["reason"], "Дана версія вже записана в прилад!");
    EXPECT_EQ(slot["written"], 1);
    EXPECT_EQ(slot["failed"], 1);
    EXPECT_EQ(slot["yield"], 50.0);
    // Taken away, the refused device stays on the tile while the slot waits for the next one.
    EXPECT_FALSE(board.Waiting(0));
    EXPECT_EQ(Slot(board, 0)["state"], "refused");
    EXPECT_EQ(Slot(board, 0)["reason"], "Дана версія вже записана в прилад!");

    // The next device's write: the reason goes with the refusal it explained.
    board.Writing(0, 0);
    slot = Slot(board, 0);
    EXPECT_EQ(slot["state"], "writing");
    EXPECT_TRUE(slot["reason"].is_null());
    EXPECT_TRUE(slot["tag"].is_null());
    EXPECT_TRUE(slot["gist"].is_null());
}

// Totals over every slot, the last ten records newest first with their slot and port, and the
// firmware; once ended, nothing changes.
TEST(OperatorBoard, TotalsRecordsAndTheEnd) {
    OperatorBoard board({{"left", "COM5"}, {"", "/dev/ttyUSB1"}});
    EXPECT_TRUE(json::parse(board.Json())["firmware"].is_null());
    board.SetFirmware({"small.hex", "/tmp/small.hex", "171115", std::string(64, 'a')});
    for (int i = 0; i < 11; ++i) board.Recorded(0, Ended(SlotState::Done, 0, nullptr, "", "17100"));
    board.Recorded(1, Ended(SlotState::Failed, 5, "port-lost", "Порт втрачено", "171001"));
    const json all = json::parse(board.Json());
    EXPECT_EQ(all["running"], true);
    EXPECT_EQ(all["firmware"]["name"], "small.hex");
    EXPECT_EQ(all["firmware"]["version"], "171115");
    EXPECT_EQ(all["firmware"]["image_sha256"], std::string(64, 'a'));
    EXPECT_EQ(all["totals"], json::parse(R"({"attempts":12,"written":11,"failed":1,"yield":91.7})"));
    ASSERT_EQ(all["records"].size(), OperatorBoard::kLastRecords);
    const json& newest = all["records"][0];
    EXPECT_TRUE(newest["slot"].is_null());
    EXPECT_EQ(newest["port"], "/dev/ttyUSB1");
    EXPECT_EQ(newest["outcome"], "failed");
    EXPECT_EQ(newest["code"], 5);
    EXPECT_EQ(newest["reason"], "Порт втрачено");
    EXPECT_EQ(newest["gist"], "port lost") << "a tag the table does not know, in its own words";
    EXPECT_EQ(newest["duration_s"], 2.3);
    EXPECT_TRUE(all["records"][1]["gist"].is_null());
    EXPECT_EQ(all["records"][1]["slot"], "left");
    EXPECT_EQ(all["records"][1]["port"], "COM5");

    EXPECT_TRUE(board.End());
    EXPECT_FALSE(board.Writing(1, 10));
    EXPECT_FALSE(board.Recorded(1, Ended(SlotState::Done, 0, nullptr, "", "")));
    const json ended = json::parse(board.Json());
    EXPECT_EQ(ended["running"], false);
    EXPECT_EQ(ended["slots"][1]["state"], "failed");
}

TEST(OperatorBoard, OutcomeOfAnAttempt) {
    const struct {
        int code;
        const char* tag;
        SlotState outcome;
    } cases[] = {
        {0, nullptr, SlotState::Done},
        {0, "reset-lost", SlotState::Done},
        {1, "same-version", SlotState::Refused},
        {1, "geometry-refused", SlotState::Refused},
        {1, "no-device", SlotState::Failed},  // nothing answered: no device was refused
        {3, "hex", SlotState::Refused},
        {4, "port-missing", SlotState::Failed},
        {5, "partial-write", SlotState::Failed},
        {6, "report", SlotState::Done},  // written, its record lost
        {130, "cancelled", SlotState::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + (c.tag ? c.tag : "-"));
        const std::optional<std::string> tag = c.tag ? std::optional<std::string>(c.tag) : std::nullopt;
        EXPECT_EQ(flash::OutcomeOf(c.code, tag), c.outcome);
    }
}

// The workers' lines: each kind read back as it was made; other lines and broken ones are none.
TEST(SlotNews, LinesReadBack) {
    const auto waiting = flash::ParseSlotNews(flash::WaitingNewsLine());
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->Percent);
    EXPECT_FALSE(waiting->Record);
    const auto percent = flash::ParseSlotNews(flash::PercentNewsLine(45));
    ASSERT_TRUE(percent && percent->Percent);
    EXPECT_EQ(*percent->Percent, 45);

    const BoardRecord sent = Ended(SlotState::Refused, 1, "same-version", "Дана версія\"вже\" записана", "171115");
    const auto record = flash::ParseSlotNews(flash::RecordNewsLine(sent));
    ASSERT_TRUE(record && record->Record);
    EXPECT_EQ(record->Record->Outcome, SlotState::Refused);
    EXPECT_EQ(record->Record->Code, 1);
    EXPECT_EQ(record->Record->Tag, "same-version");
    EXPECT_EQ(record->Record->Reason, sent.Reason);
    EXPECT_EQ(record->Record->Description, "171115");
    EXPECT_DOUBLE_EQ(record->Record->Seconds, 2.345);
    EXPECT_EQ(record->Record->Ended, sent.Ended);
    const auto untagged = flash::ParseSlotNews(flash::RecordNewsLine(Ended(SlotState::Done, 0, nullptr, "", "")));
    ASSERT_TRUE(untagged && untagged->Record);
    EXPECT_FALSE(untagged->Record->Tag);

    for (const std::string line : {"station-beat: waiting", "progress: 45", "station-progress: 101",
                                   "station-progress: -1", "station-progress: 4x", "station-progress: ",
                                   "station-record: {\"outcome\":\"done\"}", "station-record: {",
                                   "station-record: {\"outcome\":\"lost\",\"code\":0,\"tag\":null,\"reason\":\"\","
                                   "\"description\":\"\",\"duration_s\":0,\"ended\":\"\"}"}) {
        EXPECT_FALSE(flash::ParseSlotNews(line)) << line;
    }
}

TEST(BoardAddress, PortAloneOrWithAnAddress) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"8080", "127.0.0.1", 8080},
        {"0", "127.0.0.1", 0},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"localhost:65535", "localhost", 65535},
        {"[::1]:8080", "::1", 8080},
    };
    for (const auto& c : cases) {
        const auto address = flash::ParseBoardAddress(c.text);
        EXPECT_EQ(address.Host, c.host) << c.text;
        EXPECT_EQ(address.Port, c.port) << c.text;
    }
    for (const char* text : {"", "x", ":8080", "host:", "65536", "-1", "+80", "80x", "[::1]8080", "[::1]:",
                             " 80", "host: 80", "0x50", "000080808"}) {
        EXPECT_THROW(flash::ParseBoardAddress(text), std::invalid_argument) << text;
    }
}

// Bound to every address, the board is said by the addresses a colleague's browser can open (and
// the machine's name), never as 0.0.0.0 or ::; a host given stays as it is.
TEST(BoardAddress, UrlsAColleagueCanOpen) {
    using Urls = std::vector<std::string>;
    const struct {
        const char* host;
        Urls reachable;
        const char* name;
        Urls urls;
    } cases[] = {
        {"127.0.0.1", {"192.168.1.20"}, "station", {"http://127.0.0.1:8080/"}},
        {"192.168.1.20", {}, "", {"http://192.168.1.20:8080/"}},
        {"::1", {}, "", {"http://[::1]:8080/"}},
        {"0.0.0.0", {"192.168.1.20", "10.0.0.5"}, "station-3",
         {"http://192.168.1.20:8080/", "http://10.0.0.5:8080/", "http://station-3:8080/"}},
        {"::", {"192.168.1.20", "fd00::2"}, "", {"http://192.168.1.20:8080/", "http://[fd00::2]:8080/"}},
        // No address another machine could use: the loopback one.
        {"0.0.0.0", {}, "station-3", {"http://127.0.0.1:8080/"}},
        {"::", {}, "station-3", {"http://[::1]:8080/"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flash::BoardUrls(c.host, 8080, c.reachable, c.name), c.urls) << c.host;
    }
}

// Every tag has a gist: the table's, or its own words; a text needs one when it is Ukrainian.
TEST(TagGists, EveryTagHasAGist) {
    EXPECT_EQ(flash::GistOf("same-version"), "same version already in the device");
    EXPECT_EQ(flash::GistOf("partial-write"), "partly written: write the device again");
    EXPECT_EQ(flash::GistOf("some-new_tag"), "some new tag");
    EXPECT_TRUE(flash::NeedsGist("Дана версія вже записана в прилад!"));
    EXPECT_TRUE(flash::NeedsGist("Спроба відкрити неіснуючий СОМ-порт: /dev/ttyUSB3"));
    EXPECT_FALSE(flash::NeedsGist("The write was stopped before anything was erased: the device was not touched."));
    EXPECT_TRUE(flash::NeedsGist("03 - невідома версія завантажувача мікроконтролера"));
    // English first: a name in another script after it changes nothing.
    EXPECT_FALSE(flash::NeedsGist("Cannot open file \"/srv/прошивка.hex\". No such file"));
    EXPECT_FALSE(flash::NeedsGist("a slot's label (before \"=\") is made of A-Z a-z 0-9 _ . - only: лівий=COM5"));
}

}  // namespace
