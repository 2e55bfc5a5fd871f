#pragma once
// write --board [ADDR:]PORT: the station's operator's board served from the station itself, read
// only: the page (built into the program), /status.json, and /events, the page's stream of
// server-sent events, each the board's whole JSON. The station's loop feeds it; the server's
// threads read it under a lock. Changes are pushed as they come, but at most one event per
// kEventGap per page: the board costs the station next to nothing.
#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/PageServer.h"
#include "tools/mtr508-flash/BoardAddress.h"
#include "tools/mtr508-flash/OperatorBoard.h"
#include "tools/mtr508-flash/SlotNews.h"

namespace flash {

class BoardService {
public:
    static constexpr auto kEventGap = std::chrono::milliseconds(500);
    // How soon a page whose stream broke asks again (a station started anew on the same address).
    static constexpr int kRetryMs = 1000;
    // A comment on an idle stream this often, so that a page gone is noticed.
    static constexpr auto kKeepAlive = std::chrono::seconds(5);
    // Pages open at once (streams of /events); one more is refused with 503 and Retry-After.
    static constexpr std::size_t kMaxPages = 64;

    // Serves the board from now on; throws std::runtime_error when the address cannot be bound.
    BoardService(const BoardAddress& address, std::vector<BoardSlot> slots, std::optional<BoardFirmware> firmware);
    ~BoardService();
    BoardService(const BoardService&) = delete;
    BoardService& operator=(const BoardService&) = delete;

    // Where the page is, as BoardUrls gives it: "http://127.0.0.1:8080/"; for every address,
    // "http://192.168.1.20:8080/" and the others by which a colleague's browser reaches it.
    const std::vector<std::string>& Urls() const { return urls_; }

    void Heard(std::size_t slot, const SlotNews& news);
    void Recorded(std::size_t slot, BoardRecord record);
    // The station has ended: the last state goes to every page, their streams end, the server stops.
    void End();

private:
    platform::PageServer::Chunk NextEvent(std::uint64_t& seen);
    void Changed(bool changed);

    std::mutex mutex_;
    std::condition_variable changed_;
    OperatorBoard board_;
    std::uint64_t version_ = 1;
    bool ended_ = false;
    std::vector<std::string> urls_;
    platform::PageServer server_;  // last: stopped before the rest goes
};

}  // namespace flash
