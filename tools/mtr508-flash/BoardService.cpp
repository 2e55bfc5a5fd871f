/*
 * Serves the operator's board over HTTP. The constructor registers the built-in page, its style
 * and script, /status.json and the /events stream, then binds and records the URLs. The station's
 * thread calls Heard and Recorded, which change board_ under mutex_; when the board reports a
 * change, they raise version_ and wake changed_. Each /events stream runs NextEvent on a server
 * thread and compares its own seen against version_ to decide whether to send the board's JSON.
 * End marks the board ended, wakes every stream for its last event, then stops the server; the
 * destructor calls End, and a second call does nothing.
 */
#include "tools/mtr508-flash/BoardService.h"

#include "platform/AppendFile.h"
#include "platform/NetworkAddresses.h"
#include "tools/mtr508-flash/BoardPage.h"

namespace flash {

BoardService::BoardService(const BoardAddress& address, std::vector<BoardSlot> slots,
                           std::optional<BoardFirmware> firmware)
    : board_(std::move(slots)) {
    if (firmware) board_.SetFirmware(std::move(*firmware));
    server_.Page("/", "text/html; charset=utf-8", [] { return std::string(BoardHtml()); });
    server_.Page("/board.css", "text/css; charset=utf-8", [] { return std::string(BoardCss()); });
    server_.Page("/board.js", "text/javascript; charset=utf-8", [] { return std::string(BoardJs()); });
    server_.Page("/status.json", "application/json", [this] {
        std::lock_guard lock(mutex_);
        return board_.Json();
    });
    server_.EventStream(
        "/events", [this](std::uint64_t& seen) { return NextEvent(seen); }, kMaxPages,
        "The station's board is open on " + std::to_string(kMaxPages) +
            " pages already: close one, or try again later.\n");
    // Listen gives the port actually bound, so with a port of 0 the URLs show the free port chosen
    // rather than 0.
    const int port = server_.Listen(address.Host, address.Port);
    const bool everyAddress = IsEveryAddress(address.Host);
    urls_ = BoardUrls(address.Host, port,
                      everyAddress ? platform::ReachableAddresses(address.Host != "0.0.0.0") : std::vector<std::string>(),
                      everyAddress ? platform::HostName() : std::string());
}

BoardService::~BoardService() {
    End();
}

// A stream starts with seen at 0 while version_ starts at 1, so its first call sends at once,
// headed by the retry field.
platform::PageServer::Chunk BoardService::NextEvent(std::uint64_t& seen) {
    std::unique_lock lock(mutex_);
    // A page's first event at once; after that one per gap at most, the changes of the gap in it.
    if (seen != 0) changed_.wait_for(lock, kEventGap, [&] { return ended_; });
    // After the gap, it waits up to kKeepAlive for a change. For example, changes at 100 ms and
    // 300 ms after an event go out together in one event 500 ms after it.
    changed_.wait_for(lock, kKeepAlive, [&] { return version_ != seen || ended_; });
    if (version_ != seen) {
        const bool first = seen == 0;
        seen = version_;
        const std::string retry = first ? "retry: " + std::to_string(kRetryMs) + "\n" : "";
        // The chunk's flag is ended_, so the event that carries the final state also closes the
        // stream.
        return {retry + "data: " + board_.Json() + "\n\n", ended_};
    }
    // The board has ended and its last state was already sent, so only an empty closing chunk is
    // left.
    if (ended_) return {"", true};
    // Nothing new came within kKeepAlive, so this sends a server-sent-events comment line, which
    // the page's event source ignores.
    return {": still here\n\n", false};
}

// Callers hold mutex_. The board's methods return whether anything shown changed, and streams are
// woken only then.
void BoardService::Changed(bool changed) {
    if (!changed) return;
    ++version_;
    changed_.notify_all();
}

void BoardService::Heard(std::size_t slot, const SlotNews& news) {
    std::lock_guard lock(mutex_);
    // A record outranks a percentage, and news with neither puts the slot back to waiting.
    if (news.Record) {
        Changed(board_.Recorded(slot, *news.Record));
    } else if (news.Percent) {
        Changed(board_.Writing(slot, *news.Percent));
    } else {
        Changed(board_.Waiting(slot));
    }
}

void BoardService::Recorded(std::size_t slot, BoardRecord record) {
    std::lock_guard lock(mutex_);
    Changed(board_.Recorded(slot, std::move(record)));
}

void BoardService::End() {
    {
        std::lock_guard lock(mutex_);
        // A second call, such as the destructor's after an explicit End, returns here without
        // touching the server.
        if (ended_) return;
        board_.End();
        ended_ = true;
        // Raising version_ makes every stream send the final state, even when that state equals
        // the one last sent.
        ++version_;
        changed_.notify_all();
    }
    // The server is stopped outside the lock, so that streams woken above can take mutex_ and
    // return their last chunk.
    server_.Stop();
}

}  // namespace flash
