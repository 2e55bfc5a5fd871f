// The page server on cpp-httplib, the same code on Linux (Debian's libcpp-httplib-dev) and Windows
// (the same version's single header): plain HTTP, nothing but GET.
#include "platform/PageServer.h"

// Connections not yet accepted that the system keeps (httplib's 5 drops a burst of pages opened at
// once, each then trying again a second later). This sets the Windows build's, which compiles the
// header; Debian's library was built with 5, so Listen sets it again on Linux.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

// httplib's queue of accepted connections: each served on a thread of its own, at most limit at
// once; past that a connection waits until a thread has served its own. A thread ends when no
// connection waits. (httplib's own pool has a fixed number of threads, which a few long-lived
// event streams use up: every other request then waits for a stream to end.)
class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t limit) : limit_(limit) {}
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> serve) override {
        std::lock_guard lock(mutex_);
        JoinEnded();
        waiting_.push_back(std::move(serve));
        if (running_ == limit_) return;
        ++running_;
        const std::uint64_t key = nextKey_++;
        threads_.emplace(key, std::thread([this, key] { Run(key); }));
    }

    // Serves the connections still waiting, then waits for every thread.
    void shutdown() override {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
        JoinEnded();
    }

private:
    void Run(std::uint64_t key) {
        std::unique_lock lock(mutex_);
        while (!waiting_.empty()) {
            std::function<void()> serve = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            serve();
            lock.lock();
        }
        --running_;
        ended_.push_back(key);
        idle_.notify_all();
    }

    // Under the lock: the threads that have served their last connection.
    void JoinEnded() {
        for (const std::uint64_t key : ended_) {
            const auto thread = threads_.find(key);
            thread->second.join();
            threads_.erase(thread);
        }
        ended_.clear();
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> waiting_;
    std::size_t running_ = 0;
    std::uint64_t nextKey_ = 0;
    std::map<std::uint64_t, std::thread> threads_;
    std::vector<std::uint64_t> ended_;
};

// The listening socket's options: its address may be bound again while connections of a server
// before it linger, but never while another server listens on it (httplib's own SO_REUSEPORT
// lets a second station share a first one's port on Linux, each answering some requests). On
// Linux its connections inherit a limit on how long what they send may go unacknowledged: a page
// whose machine vanished (a laptop closed, a cable pulled) gives its place up within
// kUnacknowledgedSeconds of its stream's next piece, instead of after a quarter of an hour of
// retransmissions.
constexpr int kUnacknowledgedSeconds = 20;

void ListeningOptions(socket_t socket) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const unsigned int milliseconds = kUnacknowledgedSeconds * 1000;
    setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds);
#endif
}

}  // namespace

struct PageServer::State {
    httplib::Server server;
    std::thread listener;
    std::size_t streams = 0;  // the streams' limits together
    socket_t socket = INVALID_SOCKET;  // the listening one
};

PageServer::PageServer() : state_(std::make_unique<State>()) {
    // One request a connection, and a connection says what it wants within a second. A connection
    // that waits for a request holds a thread that looks for it every 10 ms, and Stop waits for
    // that thread to give up: a stopping station would wait for a page that keeps its connections
    // open, or for a browser's connection opened ahead of need. Reading a request and sending a
    // piece of a stream are bounded too: a stream whose page takes nothing ends.
    state_->server.set_keep_alive_max_count(1);
    state_->server.set_keep_alive_timeout(1);
    state_->server.set_read_timeout(kTimeoutSeconds, 0);
    state_->server.set_write_timeout(kTimeoutSeconds, 0);
    state_->server.set_socket_options([state = state_.get()](socket_t socket) {
        ListeningOptions(socket);
        state->socket = socket;
    });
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

void PageServer::EventStream(const std::string& path, Stream next, std::size_t limit, const std::string& busyText) {
    state_->streams += limit;
    auto open = std::make_shared<std::atomic<std::size_t>>(0);
    state_->server.Get(path, [next, open, limit, busyText](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        if (open->fetch_add(1) >= limit) {
            open->fetch_sub(1);
            response.status = 503;
            response.set_header("Retry-After", std::to_string(kRetryAfterSeconds));
            response.set_content(busyText, "text/plain; charset=utf-8");
            return;
        }
        // The stream counts for as long as its provider lives (the response, and its copies).
        const std::shared_ptr<void> counted(nullptr, [open](void*) { open->fetch_sub(1); });
        auto seen = std::make_shared<std::uint64_t>(0);
        response.set_chunked_content_provider(
            "text/event-stream", [next, seen, counted](std::size_t, httplib::DataSink& sink) {
                const Chunk chunk = next(*seen);
                if (!chunk.text.empty() && !sink.write(chunk.text.data(), chunk.text.size())) return false;
                if (chunk.end) sink.done();
                return true;
            });
    });
}

int PageServer::Listen(const std::string& host, int port) {
    httplib::Server& server = state_->server;
    const std::size_t threads = state_->streams + kOtherConnections;
    server.new_task_queue = [threads] { return new ConnectionThreads(threads); };
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        throw std::runtime_error("Cannot listen on " + host + ":" + std::to_string(port) +
                                 ": the address is not this machine's, or the port is taken.");
    }
    // Linux takes a listening socket's new backlog (Windows keeps the one it was given).
    ::listen(state_->socket, CPPHTTPLIB_LISTEN_BACKLOG);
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
