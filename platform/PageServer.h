#pragma once
// A small read-only HTTP server: texts at fixed paths (made on each request) and event streams
// (server-sent events) whose pieces a callback gives. Every connection is served on a thread of
// its own, so that long-lived streams never hold up a page: up to the streams' limits plus
// kOtherConnections threads, connections past that wait for one. Nothing it serves takes a
// request's body or changes anything.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class PageServer {
public:
    // Threads for connections besides the streams' (pages, requests still being read, refusals).
    static constexpr std::size_t kOtherConnections = 64;
    // How long a connection may take to send its request, and a stream to take what it is sent.
    static constexpr int kTimeoutSeconds = 2;
    // What a refused stream's Retry-After says, in seconds.
    static constexpr int kRetryAfterSeconds = 10;

    // What an event stream's callback gives: text to send now (empty: nothing), and whether the
    // stream ends after it. The callback may wait for something to send, but must end its stream
    // before Stop is called; seen is the stream's own, 0 at its start, for the callback to keep
    // what it sent last.
    struct Chunk {
        std::string text;
        bool end = false;
    };
    using Stream = std::function<Chunk(std::uint64_t& seen)>;

    PageServer();
    // Stops a server still listening.
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Before Listen: a GET of path answers body() as contentType.
    void Page(const std::string& path, const std::string& contentType, std::function<std::string()> body);
    // Before Listen: a GET of path is a text/event-stream of what next gives, until it ends. At
    // most limit of them at once: one more is answered 503 with busyText (text/plain) and
    // Retry-After.
    void EventStream(const std::string& path, Stream next, std::size_t limit, const std::string& busyText);

    // Binds host:port (port 0: a free port the system picks) and serves from then on. Returns
    // the port; throws std::runtime_error when the address cannot be bound.
    int Listen(const std::string& host, int port);
    // Stops listening and waits for the requests being served (streams end as their callbacks
    // say).
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
