// The page server on cpp-httplib, the same code on Linux (Debian's libcpp-httplib-dev) and Windows
// (the same version's single header): plain HTTP, nothing but GET.
#include "platform/PageServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace platform {

struct PageServer::State {
    httplib::Server server;
    std::thread listener;
};

PageServer::PageServer() : state_(std::make_unique<State>()) {
    // One request a connection, and a connection says what it wants within a second. A connection
    // that waits for a request holds a thread that looks for it every 10 ms, and Stop waits for
    // that thread to give up: a stopping station would wait for a page that keeps its connections
    // open, or for a browser's connection opened ahead of need.
    state_->server.set_keep_alive_max_count(1);
    state_->server.set_keep_alive_timeout(1);
}

PageServer::~PageServer() {
    Stop();
}

void PageServer::Page(const std::string& path, const std::string& contentType, std::function<std::string()> body) {
    state_->server.Get(path, [contentType, body](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(body(), contentType.c_str());
    });
}

void PageServer::EventStream(const std::string& path, Stream next) {
    state_->server.Get(path, [next](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        auto seen = std::make_shared<std::uint64_t>(0);
        response.set_chunked_content_provider("text/event-stream", [next, seen](std::size_t, httplib::DataSink& sink) {
            const Chunk chunk = next(*seen);
            if (!chunk.text.empty() && !sink.write(chunk.text.data(), chunk.text.size())) return false;
            if (chunk.end) sink.done();
            return true;
        });
    });
}

int PageServer::Listen(const std::string& host, int port) {
    httplib::Server& server = state_->server;
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error("Cannot listen on " + host + ":" + std::to_string(port) +
                                 ": the address is not this machine's, or the port is taken.");
    }
    state_->listener = std::thread([&server] { server.listen_after_bind(); });
    // A stop before the loop runs would be lost: return once it runs.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void PageServer::Stop() {
    if (!state_->listener.joinable()) return;
    state_->server.stop();
    state_->listener.join();
}

}  // namespace platform
