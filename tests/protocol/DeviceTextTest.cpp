// Decoding the identify reply, the description as MemoAbout shows it, and the version gate.
#include <gtest/gtest.h>

#include "protocol/Description.h"
#include "protocol/DeviceInfo.h"
#include "toolkit/Errors.h"

namespace protocol {
namespace {

TEST(DecodeDeviceInfo, ReadsTheFieldsAsFarAsTheReplyReaches) {
    struct Case {
        const char* reply;
        DeviceInfo info;
        const char* code;
    };
    const Case cases[] = {
        {"k8202AABB0480008055;", {"02", 4, 128, 128}, "82"},
        {"k8202AABBff0aFFFF00;", {"02", 255, 10, 65535}, "82"},  // either case of hex digits
        {"k8201AABB0480008055;", {"01", 4, 128, 128}, "82"},
        {"k8202AABBzz800080;", {"02", 0, 128, 128}, "82"},        // not hex: 0
        {"k8202AABB0480", {"02", 4, 128, 0}, "82"},               // page count missing
        {"k8202AABB04800", {"02", 4, 128, 0}, "82"},              // a partial field is read as far as it goes
        {"k8202AABB048001", {"02", 4, 128, 1}, "82"},
        {"k82", {"", 0, 0, 0}, "82"},
        {"k8", {"", 0, 0, 0}, "8"},
        {"", {"", 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeDeviceInfo(c.reply), c.info) << c.reply;
        EXPECT_EQ(ReplyCodeOf(c.reply), c.code) << c.reply;
    }
}

TEST(DeviceGeometry, CountsTheBytesAndTheLastPage) {
    EXPECT_EQ(WrittenBytes({"02", 4, 128, 128}), 65536u);
    EXPECT_EQ(LastPageStart({"02", 4, 128, 128}), 65024u);
    EXPECT_EQ(LastPageStart({"02", 4, 128, 0}), 0u);
    EXPECT_EQ(WrittenBytes({"02", 255, 255, 65535}), 255ull * 255 * 65535);
}

TEST(DescriptionMemoText, KeepsCharactersFourToLMinusThree) {
    struct Case {
        std::string reply;
        std::string text;
    };
    const Case cases[] = {
        {"", "EMPTY"},
        {"k83;", "EMPTY"},
        {"k8;", "EMPTY"},
        {"k83X;", ""},  // 5 and 6 characters: nothing
        {"k83XY;", ""},
        {"k83ABX;", "A"},
        {"k83171115S1;", "171115"},
        {"k83A\r\nB\r\nS1;", "A\r\r\nB\r\r\n"},  // CR stays a character before the line break
        {"k83\nA\n\n\nB\nS1;", "A\r\nB\r\n"},        // repeated LF: one line break, no empty line
        {"k83\xcf\xf0\xe8\xeb\xe0\xe4S1;", "Прилад"},  // 1251 bytes become UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescriptionMemoText(c.reply, "EMPTY"), c.text) << c.reply;
    }
}

TEST(CheckVersion, GatesOnTheTargetVersion) {
    struct Case {
        const char* description;
        VersionVerdict verdict;
    };
    const Case cases[] = {
        {"171115", VersionVerdict::Same},
        {"171116", VersionVerdict::Newer},
        {"171114", VersionVerdict::Older},
        {"000001", VersionVerdict::Older},
        {"  +171", VersionVerdict::Older},  // leading blanks and a sign convert
        {"$FFFFF", VersionVerdict::Newer},  // the framework's hex notation converts too
        {"17111", VersionVerdict::Unknown},
        {"1711150", VersionVerdict::Unknown},
        {"", VersionVerdict::Unknown},
        {"Невідомий прилад/версія", VersionVerdict::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckVersion(c.description), c.verdict) << c.description;
    }
    // Six characters in twelve bytes: counted in characters, so converted, and refused as a number.
    EXPECT_THROW(CheckVersion("Прилад"), toolkit::EConvertError);
    try {
        CheckVersion("17111x");
        FAIL() << "no conversion error";
    } catch (const toolkit::EConvertError& error) {
        EXPECT_STREQ(error.what(), "'17111x' is not a valid integer value");
    }
}

// The command line's gate reads a version only from the describe head, six decimal digits, two
// characters and ";", and never raises.
TEST(CheckDescribedVersion, ReadsSixDecimalDigitsAfterTheDescribeHead) {
    struct Case {
        std::string reply;
        VersionVerdict verdict;
    };
    const Case cases[] = {
        {"k83171115AB;", VersionVerdict::Same},
        {"k83171116AB;", VersionVerdict::Newer},
        {"k83171114AB;", VersionVerdict::Older},
        {"k83000001;;;", VersionVerdict::Older},  // the sum is not tested
        {"k83$e60cFAB;", VersionVerdict::Unknown},  // the framework's hex notation is no version here
        {"k83  +171AB;", VersionVerdict::Unknown},
        {"k83-17111AB;", VersionVerdict::Unknown},
        {"k8317A115AB;", VersionVerdict::Unknown},
        {"k83\xd9\xa1\xd9\xa2\xd9\xa3" "AB;", VersionVerdict::Unknown},  // other digits, in six bytes
        {"k8317102083;k8317102083;", VersionVerdict::Unknown},  // two answers read as one
        {"k83171115AB;k8317", VersionVerdict::Unknown},
        {"k8317111AB;", VersionVerdict::Unknown},
        {"k831711150AB;", VersionVerdict::Unknown},
        {"k83171115", VersionVerdict::Unknown},
        {"", VersionVerdict::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckDescribedVersion(c.reply), c.verdict) << c.reply;
    }
    EXPECT_EQ(CheckDescribedVersion("k83171120AB;", "171120"), VersionVerdict::Same);
    EXPECT_EQ(CheckDescribedVersion("k83171121AB;", "171120"), VersionVerdict::Newer);
    EXPECT_EQ(DescribedVersion("k83171001AB;"), "171001");
}

// Line noise in any one byte of a correct reply: a character that is no digit (or a byte lost,
// or one more) leaves no version, except in the two characters of the sum, which are not read.
// (A digit turned into another digit is another version: the reply's sum is not tested.)
TEST(CheckDescribedVersion, NoiseAtAnyByteOfTheReplyIsNoVersion) {
    const std::string reply = "k83171001AB;";
    for (const char noise : std::string("$eFk;#\0\xff ", 9)) {
        for (std::size_t at = 0; at < reply.size(); ++at) {
            std::string garbled = reply;
            garbled[at] = noise;
            if (garbled == reply) continue;
            const bool sum = at == 9 || at == 10;
            EXPECT_EQ(CheckDescribedVersion(garbled), sum ? VersionVerdict::Older : VersionVerdict::Unknown)
                << "'" << noise << "' at " << at;
            std::string longer = reply;
            longer.insert(at, 1, noise);
            EXPECT_EQ(CheckDescribedVersion(longer), VersionVerdict::Unknown) << "'" << noise << "' before " << at;
        }
    }
    for (std::size_t at = 0; at < reply.size(); ++at) {
        std::string shorter = reply;
        shorter.erase(at, 1);
        EXPECT_EQ(CheckDescribedVersion(shorter), VersionVerdict::Unknown) << "without " << at;
    }
}

}  // namespace
}  // namespace protocol
