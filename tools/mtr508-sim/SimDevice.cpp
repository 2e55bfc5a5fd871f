/*
 * Plays the bootloader's side of the protocol. FrameSplitter turns incoming characters into frame
 * bodies, and Receive checks each body's length, hex digits and sum before dispatching on its
 * two-digit code. Reset, identify and describe answer at once, while erase, write and flash share
 * two pieces of state: an erase picks the current page and blanks it, a write stages one block of
 * that page, and a flash ANDs the staged block into the page, so they must come in that order.
 * Pages live in a sparse map and read as 0xFF when absent.
 */
#include "tools/mtr508-sim/SimDevice.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace sim {
namespace {

// Upper-case digits only: 'a'..'f' give -1, so a frame written in lower case fails its check as
// not hex.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

// Every caller passes text that Receive has already run through HexPairSum, so each digit is valid
// here; "000400" gives 1024.
std::uint64_t HexNumber(std::string_view hex) {
    std::uint64_t value = 0;
    for (const char c : hex) value = value * 16 + static_cast<unsigned>(HexDigitValue(c));
    return value;
}

// Fills from the last digit backwards and keeps only the low `digits` nibbles: Hex(512, 4) gives
// "0200", and Hex(0x12C, 2) gives "2C".
std::string Hex(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 15];
    return text;
}

FrameResult Answer(std::string frame) {
    return FrameResult{true, std::move(frame), {}};
}

// A well-formed frame the device declines: main still counts it toward its hang-up and mute
// limits, but nothing goes back on the line.
FrameResult Refused(std::string why) {
    return FrameResult{true, std::nullopt, std::move(why)};
}

// Not a frame the device takes at all: it gets no answer and counts toward no limit.
FrameResult Malformed(std::string why) {
    return FrameResult{false, std::nullopt, std::move(why)};
}

}  // namespace

// The sum is cut to 8 bits only at the end: "FF02" gives 0x101 & 0xFF = 0x01.
std::optional<std::uint8_t> HexPairSum(std::string_view hex) {
    const auto bytes = HexBytes(hex);
    if (!bytes) return std::nullopt;
    unsigned sum = 0;
    for (const auto b : *bytes) sum += b;
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// The reset answer BuildFrame("81", "") is "k8181;", since the sum of the single byte 0x81 is
// 0x81.
std::string BuildFrame(std::string_view code, std::string_view params) {
    std::string payload{code};
    payload += params;
    const auto sum = HexPairSum(payload);
    return "k" + payload + Hex(sum.value_or(0), 2) + ";";
}

// A 'k' always restarts the body, characters outside a frame are dropped, and ';' hands the body
// over. A body that reaches kLongestBody characters is cleared and marked overlong, and its ';'
// then yields nothing.
std::optional<std::string> FrameSplitter::Push(char c) {
    if (c == 'k') {
        inFrame_ = true;
        overlong_ = false;
        body_.clear();
        return std::nullopt;
    }
    if (!inFrame_) return std::nullopt;
    if (c == ';') {
        inFrame_ = false;
        if (overlong_) return std::nullopt;
        return std::move(body_);
    }
    if (body_.size() >= kLongestBody) {
        overlong_ = true;
        body_.clear();
    } else if (!overlong_) {
        body_ += c;
    }
    return std::nullopt;
}

SimDevice::SimDevice(DeviceConfig config) : config_(std::move(config)) {
    // With the default fill an absent page already reads as erased, so nothing is stored; any
    // other fill stores every page, and an erase then removes that page from the map.
    if (config_.fill == 0xFF) return;
    for (std::uint64_t index = 0; index < config_.geometry.pageCount; ++index) {
        pages_[index].assign(config_.geometry.PageBytes(), config_.fill);
    }
}

FrameResult SimDevice::Receive(std::string_view body) {
    // The shortest body is a two-digit code and a two-digit sum; "0101" is a reset whose payload
    // "01" sums to 0x01, matching its carried sum.
    if (body.size() < 4 || body.size() % 2 != 0) return Malformed("malformed frame");
    const std::string_view payload = body.substr(0, body.size() - 2);
    const auto sum = HexPairSum(payload);
    const auto carried = HexBytes(body.substr(body.size() - 2));
    if (!sum || !carried) return Malformed("not upper-case hex digit pairs");
    if (*sum != (*carried)[0]) return Malformed("wrong sum");

    const std::string_view code = payload.substr(0, 2);
    const std::string_view params = payload.substr(2);
    const bool noParams = params.empty();
    // A reset forgets the current page and any staged block, so a write after it is refused until
    // the next erase.
    if (code == "01" && noParams) {
        currentPage_.reset();
        staged_.reset();
        return Answer(BuildFrame("81", ""));
    }
    if (code == "02" && noParams) {
        const Geometry& g = config_.geometry;
        // The two fields after the loader version mean nothing to the host; these values are
        // odd enough that a host reading the fields at the wrong place would notice.
        return Answer(BuildFrame("82", config_.loaderVersion + "5AC3" + Hex(g.blocksPerPage, 2) +
                                           Hex(g.blockSize, 2) + Hex(g.pageCount, 4)));
    }
    if (code == "03" && noParams) {
        // The description is text, not hex: its sum is taken over its bytes as they stand.
        unsigned total = 0x83;
        for (const char c : config_.description) total += static_cast<unsigned char>(c);
        return Answer("k83" + config_.description + Hex(total & 0xFF, 2) + ";");
    }
    // An erase carries a six-digit address; a write carries a two-digit block number and then the
    // block as hex, so with 128-byte blocks its parameters are 2 + 256 = 258 digits. Any other
    // length is malformed.
    if (code == "04" && params.size() == 6) return Erase(params);
    if (code == "05" && params.size() == 2 + 2 * std::size_t{config_.geometry.blockSize}) return Write(params);
    if (code == "06" && noParams) return Flash();
    return Malformed("unknown command or wrong parameter length");
}

FrameResult SimDevice::Erase(std::string_view params) {
    const std::uint64_t address = HexNumber(params);
    const std::uint64_t pageBytes = config_.geometry.PageBytes();
    std::uint64_t index = 0;
    // With a page size of 0, every address names page 0 and nothing is erased; otherwise, with
    // 512-byte pages, address 000400 is page 2.
    if (pageBytes != 0) {
        if (address % pageBytes != 0) return Refused("erase address is not the start of a page");
        index = address / pageBytes;
        if (index >= config_.geometry.pageCount) return Refused("erase address beyond the flash");
        pages_.erase(index);
    }
    currentPage_ = index;
    staged_.reset();
    return Answer(BuildFrame("84", params));
}

FrameResult SimDevice::Write(std::string_view params) {
    if (!currentPage_) return Refused("write before any erase");
    const auto number = static_cast<unsigned>(HexNumber(params.substr(0, 2)));
    // Blocks are numbered from 1: with 512-byte pages and 128-byte blocks, block 3 of page 2
    // starts at 2 × 512 + 2 × 128 = 1280.
    if (number < 1 || number > config_.geometry.blocksPerPage) return Refused("block number outside the page");
    const std::uint64_t address =
        *currentPage_ * config_.geometry.PageBytes() + std::uint64_t{number - 1} * config_.geometry.blockSize;
    // A later write replaces this staged block, so only the last one before a flash reaches the
    // page.
    staged_ = StagedBlock{address, *HexBytes(params.substr(2))};
    return Answer(BuildFrame("85", params.substr(0, 2)));
}

FrameResult SimDevice::Flash() {
    if (!staged_) return Refused("flash with no block written");
    // Programming flash can only clear bits; writing the same block again changes nothing, so
    // a flash repeated after a lost reply is harmless.
    if (staged_->data.empty()) return Answer(BuildFrame("86", ""));  // blocks of 0 bytes
    // The empty case above also covers a block size of 0, where the page size is 0 and the
    // divisions below would divide by zero.
    const std::uint64_t pageBytes = config_.geometry.PageBytes();
    auto& page = Page(staged_->address / pageBytes);
    const std::uint64_t offset = staged_->address % pageBytes;
    for (std::size_t i = 0; i < staged_->data.size(); ++i) page[offset + i] &= staged_->data[i];
    return Answer(BuildFrame("86", ""));
}

std::vector<std::uint8_t>& SimDevice::Page(std::uint64_t index) {
    // A missing index becomes a page of 0xFF. With the default fill that is its content; with
    // another fill, only an erase can have removed it.
    auto [it, inserted] = pages_.try_emplace(index);
    if (inserted) it->second.assign(config_.geometry.PageBytes(), 0xFF);
    return it->second;
}

void SimDevice::WriteFlash(std::ostream& out) const {
    const std::uint64_t pageBytes = config_.geometry.PageBytes();
    const std::vector<char> erased(pageBytes, static_cast<char>(0xFF));
    for (std::uint64_t index = 0; index < config_.geometry.pageCount; ++index) {
        const auto it = pages_.find(index);
        const char* data = it == pages_.end() ? erased.data() : reinterpret_cast<const char*>(it->second.data());
        out.write(data, static_cast<std::streamsize>(pageBytes));
    }
}

}  // namespace sim
