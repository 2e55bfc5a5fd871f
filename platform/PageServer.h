#pragma once
// A small read-only HTTP server: texts at fixed paths (made on each request) and event streams
// (server-sent events) whose pieces a callback gives, served on threads of its own. Nothing it
// serves takes a request's body or changes anything.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class PageServer {
public:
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
    // Before Listen: a GET of path is a text/event-stream of what next gives, until it ends.
    void EventStream(const std::string& path, Stream next);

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
