// write --board against mtr508-sim over pseudo-terminals, read as other tools read it: the page and
// its files (nothing from elsewhere), /status.json, and the /events stream following the station
// through written, refused, failed and swapped devices to its end; an address that cannot be
// bound ends the station before any worker starts. Many pages open at once are served while
// /status.json still answers, one too many is refused, and clients that misbehave (never read,
// never finish their request, send a huge header) neither stall the board nor the station's end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/PageServer.h"
#include "tests/support/SimProcess.h"
#include "tests/support/StationWorkers.h"
#include "tests/support/ToolFixture.h"
#include "tools/mtr508-flash/BoardService.h"

extern char** environ;

namespace {

using nlohmann::json;
using test_support::Eventually;
using test_support::ReadFile;
using test_support::SimProcess;

const std::vector<std::string> kSmall{"--pages", "16", "--blocks-per-page", "4", "--block-size", "64"};
constexpr const char* kSmallHex = ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n";

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// mtr508-flash in the background, its output in files.
class Tool {
public:
    Tool(const std::filesystem::path& dir, std::vector<std::string> words)
        : out_(dir / "stdout.txt"), err_(dir / "stderr.txt") {
        words.insert(words.begin(), std::getenv("MTR508_FLASH"));
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string out = out_.string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Tool() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Wait() {
        if (!ended_) waitpid(pid_, &status_, 0);
        pid_ = -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    void Interrupt() { kill(pid_, SIGINT); }
    pid_t Pid() const { return pid_; }
    // Whether the tool has ended (its code then from Wait).
    bool Ended() {
        if (pid_ <= 0 || ended_) return true;
        ended_ = waitpid(pid_, &status_, WNOHANG) == pid_;
        return ended_;
    }
    std::string Err() const { return ReadFile(err_); }
    std::string Out() const { return ReadFile(out_); }
    // Once its worker waits for a device (and so takes a stop as a stop), Ctrl+C.
    void InterruptWaiting() {
        EXPECT_TRUE(Eventually([&] { return Out().find(": waiting for a device\n") != std::string::npos; })) << Err();
        Interrupt();
    }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The board's address as the station's note gives it, once it has.
bool BoardAddressOf(const Tool& tool, std::string& host, int& port) {
    std::smatch match;
    const std::string err = tool.Err();
    static const std::regex note(R"(note\[board\]: The station's board is at http://([0-9.]+):(\d+)/\n)");
    if (!std::regex_search(err, match, note)) return false;
    host = match[1];
    port = std::stoi(match[2]);
    return true;
}

// The /events stream read on a thread of its own: every event's board, until the stream ends.
class EventReader {
public:
    EventReader(const std::string& host, int port) : client_(host, port) {
        client_.set_read_timeout(60, 0);
        thread_ = std::thread([this] {
            const auto result = client_.Get("/events", [this](const char* data, std::size_t size) {
                std::lock_guard lock(mutex_);
                buffer_.append(data, size);
                for (std::size_t end; (end = buffer_.find("\n\n")) != std::string::npos;) {
                    const std::string event = buffer_.substr(0, end);
                    buffer_.erase(0, end + 2);
                    if (event.rfind("data: ", 0) == 0) boards_.push_back(json::parse(event.substr(6)));
                }
                return true;
            });
            std::lock_guard lock(mutex_);
            ended_ = true;
            status_ = result ? result->status : -1;
        });
    }
    ~EventReader() {
        client_.stop();
        thread_.join();
    }
    // Whether some board that came holds.
    bool Saw(const std::function<bool(const json&)>& holds) {
        std::lock_guard lock(mutex_);
        for (const auto& board : boards_) {
            if (holds(board)) return true;
        }
        return false;
    }
    json Last() {
        std::lock_guard lock(mutex_);
        return boards_.empty() ? json() : boards_.back();
    }
    bool Ended() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    int Status() {
        std::lock_guard lock(mutex_);
        return status_;
    }

private:
    httplib::Client client_;
    std::mutex mutex_;
    std::string buffer_;
    std::vector<json> boards_;
    bool ended_ = false;
    int status_ = 0;
    std::thread thread_;
};

const json& SlotOf(const json& board, const std::string& label) {
    for (const auto& slot : board["slots"]) {
        if (slot["slot"] == label) return slot;
    }
    static const json none;
    return none;
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline In(std::chrono::seconds seconds) {
    return std::chrono::steady_clock::now() + seconds;
}

// A client on a plain socket, as a page that holds its stream open is, or one that misbehaves:
// sends what it is given and reads only when asked.
class RawClient {
public:
    RawClient(const std::string& host, int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }
    bool Request(const std::string& path) { return Send("GET " + path + " HTTP/1.1\r\nHost: board\r\n\r\n"); }
    // Reads until text has come (true), or the connection ends or the deadline passes (false).
    bool ReadUntil(const std::string& text, Deadline deadline) {
        while (received_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) return false;
        }
        return true;
    }
    // Reads until the server closes the connection (true), or the deadline passes (false).
    bool ReadToEnd(Deadline deadline) {
        while (ReadSome(deadline)) {
        }
        return closed_;
    }
    const std::string& Received() const { return received_; }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    // Some bytes read (true); false when the connection ended or the deadline passed.
    bool ReadSome(Deadline deadline) {
        if (fd_ < 0 || closed_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

// A page that has its stream: the head said 200 and the first event came.
bool OpenPage(RawClient& page, Deadline deadline) {
    return page.Request("/events") && page.ReadUntil("}\n\n", deadline) &&
           page.Received().rfind("HTTP/1.1 200", 0) == 0;
}

// /status.json over a fresh connection; its status (0 when nothing answered within 10 s).
int StatusAnswer(const std::string& host, int port) {
    httplib::Client client(host, port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    const auto answer = client.Get("/status.json");
    return answer ? answer->status : 0;
}

class BoardServer : public test_support::ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        std::ofstream(dir_ / "small.hex", std::ios::binary) << kSmallHex;
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(BoardServer, TheBoardFollowsTheStation) {
    // Answers 5 ms late: a write long enough to be seen writing.
    SimProcess written(With(kSmall, {"--describe", "171001", "--answer-after", "5", "--control", Path("control")}));
    SimProcess refused(With(kSmall, {"--describe", "171115"}));
    SimProcess broken(With(kSmall, {"--describe", "171001", "--hangup-after", "40"}));
    Tool tool(dir_, {"write", "-p", "1=" + written.LinkPath(), "-p", "2=" + refused.LinkPath(), "-p",
                     "3=" + broken.LinkPath(), "-H", Path("small.hex"), "--wait", "--board", "127.0.0.1:0"});
    std::string host;
    int port = 0;
    ASSERT_TRUE(Eventually([&] { return BoardAddressOf(tool, host, port); })) << tool.Err();
    EventReader events(host, port);

    // The page and its files, all from the station itself.
    httplib::Client client(host, port);
    std::string everything;
    for (const auto& [path, type] : {std::pair{"/", "text/html"}, std::pair{"/board.css", "text/css"},
                                     std::pair{"/board.js", "text/javascript"}}) {
        const auto page = client.Get(path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
        EXPECT_EQ(page->get_header_value("Content-Type").rfind(type, 0), 0u) << path;
        everything += page->body;
    }
    EXPECT_NE(everything.find("src=\"/board.js\""), std::string::npos);
    EXPECT_NE(everything.find("new EventSource(\"/events\")"), std::string::npos);
    EXPECT_EQ(everything.find("http:"), std::string::npos) << "nothing from elsewhere";
    EXPECT_EQ(everything.find("https:"), std::string::npos) << "nothing from elsewhere";
    const auto refusedWrite = client.Post("/status.json", "{}", "application/json");
    ASSERT_TRUE(refusedWrite);
    EXPECT_NE(refusedWrite->status, 200) << "read only";

    // Waiting, writing with its percent, then each slot's outcome with its reason.
    ASSERT_TRUE(Eventually([&] {
        return events.Saw([](const json& b) { return SlotOf(b, "1")["state"] == "writing"; });
    })) << tool.Err();
    ASSERT_TRUE(Eventually([&] {
        return events.Saw([](const json& b) {
            return SlotOf(b, "1")["state"] == "done" && SlotOf(b, "2")["state"] == "refused" &&
                   SlotOf(b, "3")["state"] == "failed";
        });
    })) << tool.Err() << events.Last().dump();

    const auto status = client.Get("/status.json");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->get_header_value("Content-Type"), "application/json");
    const json board = json::parse(status->body);
    EXPECT_EQ(board["firmware"]["name"], "small.hex");
    EXPECT_EQ(board["firmware"]["version"], "171115");
    EXPECT_EQ(board["firmware"]["image_sha256"].get<std::string>().size(), 64u);
    ASSERT_EQ(board["slots"].size(), 3u);
    for (const auto& slot : board["slots"]) {
        for (const char* key : {"slot", "port", "state", "percent", "written", "failed"}) {
            EXPECT_TRUE(slot.contains(key)) << key << " in " << slot.dump();
        }
    }
    EXPECT_EQ(SlotOf(board, "1")["port"], written.LinkPath());
    EXPECT_EQ(SlotOf(board, "1")["written"], 1);
    EXPECT_EQ(SlotOf(board, "2")["reason"], "Дана версія вже записана в прилад!");
    EXPECT_EQ(SlotOf(board, "2")["tag"], "same-version");
    EXPECT_EQ(SlotOf(board, "2")["gist"], "same version already in the device");
    EXPECT_EQ(SlotOf(board, "2")["failed"], 1);
    EXPECT_EQ(SlotOf(board, "3")["failed"], 1);
    EXPECT_TRUE(SlotOf(board, "3")["reason"].is_string()) << board.dump();
    EXPECT_EQ(board["totals"], json::parse(R"({"attempts":3,"written":1,"failed":2,"yield":33.3})"));
    EXPECT_EQ(board["records"].size(), 3u);

    // A device swapped behind slot 1: waiting (the latest board's, not the first ones'), then the
    // next one written.
    std::ofstream(Path("control")) << "unplug\n";
    ASSERT_TRUE(Eventually([&] { return SlotOf(events.Last(), "1")["state"] == "waiting"; })) << tool.Err();
    std::ofstream(Path("control")) << "plug 171002\n";
    ASSERT_TRUE(Eventually([&] {
        return events.Saw([](const json& b) {
            return SlotOf(b, "1")["state"] == "done" && SlotOf(b, "1")["written"] == 2 &&
                   SlotOf(b, "1")["description"] == "171002";
        });
    })) << tool.Err() << events.Last().dump();

    // Ctrl+C: the last state goes out with running false, then the stream ends.
    tool.Interrupt();
    EXPECT_EQ(tool.Wait(), 5) << tool.Err();
    ASSERT_TRUE(Eventually([&] { return events.Ended(); }));
    EXPECT_EQ(events.Status(), 200);
    EXPECT_EQ(events.Last()["running"], false);
    EXPECT_EQ(events.Last()["totals"]["attempts"], 4);
}

// A worker that dies shows on the board at once: its slot failed, with the station's reason, while
// the station runs on; the failure stays on the tile until the slot's new worker writes the next
// device.
TEST_F(BoardServer, AWorkerThatDiesShowsItsSlotFailedAtOnce) {
    SimProcess sim(With(kSmall, {"--pages", "32", "--describe", "171001", "--answer-after", "20", "--control",
                                 Path("control"), "--verbose"}));
    SimProcess other(With(kSmall, {"--describe", "171001"}));
    const std::string x = "1=" + sim.LinkPath();
    Tool tool(dir_, {"write", "-p", x, "-p", "2=" + other.LinkPath(), "-H", Path("small.hex"), "--wait", "--board",
                     "127.0.0.1:0"});
    std::string host;
    int port = 0;
    ASSERT_TRUE(Eventually([&] { return BoardAddressOf(tool, host, port); })) << tool.Err();
    EventReader events(host, port);
    ASSERT_TRUE(Eventually([&] { return sim.Log().find("<- k04000000") != std::string::npos; })) << tool.Err();
    const pid_t worker = test_support::WorkerOf(tool.Pid(), x);
    ASSERT_GT(worker, 0);
    kill(worker, SIGKILL);
    ASSERT_TRUE(Eventually([&] {
        return events.Saw([](const json& b) {
            return b["running"] == true && SlotOf(b, "1")["state"] == "failed" && SlotOf(b, "1")["tag"] == "worker" &&
                   SlotOf(b, "1")["failed"] == 1;
        });
    })) << tool.Err() << events.Last().dump();
    EXPECT_NE(SlotOf(events.Last(), "1")["reason"].get<std::string>().find("must be written again"), std::string::npos)
        << events.Last().dump();

    // The device swapped: the slot's new worker sees it gone and writes the next one.
    std::ofstream(Path("control")) << "unplug\n";
    ASSERT_TRUE(Eventually([&] {
        const std::string out = ReadFile(dir_ / "stdout.txt");
        std::size_t waits = 0;
        for (std::size_t at = out.find("1: waiting for a device"); at != std::string::npos;
             at = out.find("1: waiting for a device", at + 1)) {
            ++waits;
        }
        return waits == 2;
    })) << ReadFile(dir_ / "stdout.txt");
    // The new worker was started while the page's stream was open: it holds none of the board's
    // connections (a page the board ends must see its end, whatever the workers do), only its
    // standard streams and its port.
    const pid_t next = test_support::WorkerOf(tool.Pid(), x);
    ASSERT_GT(next, 0);
    const std::string fds = "/proc/" + std::to_string(next) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        EXPECT_EQ(target.rfind("socket:", 0), std::string::npos) << entry.path() << " -> " << target;
    }
    std::ofstream(Path("control")) << "plug 170901\n";
    ASSERT_TRUE(Eventually([&] {
        return events.Saw([](const json& b) {
            return SlotOf(b, "1")["state"] == "done" && SlotOf(b, "1")["written"] == 1 && SlotOf(b, "1")["failed"] == 1;
        });
    })) << tool.Err() << events.Last().dump();
    tool.Interrupt();
    EXPECT_EQ(tool.Wait(), 5) << tool.Err();
}

// The board's address refused: the station ends before any worker touches a device.
TEST_F(BoardServer, AnAddressThatCannotServeEndsTheStationFirst) {
    // A port another program listens on.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int takenPort = ntohs(address.sin_port);
    // And a port another station's board serves (it waits for a device on a port yet to come).
    std::filesystem::create_directory(dir_ / "other");
    Tool other(dir_ / "other", {"write", "-p", Path("no-port-yet"), "-H", Path("small.hex"), "--wait", "--board", "127.0.0.1:0"});
    std::string otherHost;
    int otherPort = 0;
    ASSERT_TRUE(Eventually([&] { return BoardAddressOf(other, otherHost, otherPort); })) << other.Err();
    SimProcess sim(With(kSmall, {"--describe", "171001", "--verbose"}));
    const struct {
        std::string board;
        int code;
        const char* said;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(takenPort), 4, "error[board]: The board cannot be served: Cannot listen on "},
        {"127.0.0.1:" + std::to_string(otherPort), 4, "error[board]: The board cannot be served: Cannot listen on "},
        {"127.0.0.1:http", 2, "--board"},
        {"99999", 2, "--board"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        const auto run = Flash("write -p " + sim.LinkPath() + " -H small.hex --board " + c.board);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    close(taken);
    other.InterruptWaiting();
    EXPECT_EQ(other.Wait(), 0) << other.Err();
    sim.Stop();
    EXPECT_EQ(sim.Log().find("<- "), std::string::npos) << sim.Log();
}

// Fifty pages hold their streams while /status.json answers; pages up to the limit are served and
// one more is refused with 503 and Retry-After at once; a page closed frees its place. Ctrl+C
// with every page open ends the station, each page's stream ending with the last state.
TEST_F(BoardServer, ManyPagesAreServedAndOneTooManyIsRefused) {
    SimProcess device(With(kSmall, {"--describe", "171001"}));
    Tool tool(dir_, {"write", "-p", device.LinkPath(), "-H", Path("small.hex"), "--wait", "--board", "127.0.0.1:0"});
    std::string host;
    int port = 0;
    ASSERT_TRUE(Eventually([&] { return BoardAddressOf(tool, host, port); })) << tool.Err();

    std::vector<std::unique_ptr<RawClient>> pages;
    const auto open = [&](std::size_t count) {
        const Deadline deadline = In(std::chrono::seconds(30));
        while (pages.size() < count) {
            pages.push_back(std::make_unique<RawClient>(host, port));
            if (!OpenPage(*pages.back(), deadline)) return false;
        }
        return true;
    };
    ASSERT_TRUE(open(50)) << "page " << pages.size() << ": " << pages.back()->Received();
    EXPECT_EQ(StatusAnswer(host, port), 200);

    ASSERT_TRUE(open(flash::BoardService::kMaxPages)) << "page " << pages.size() << ": " << pages.back()->Received();
    RawClient refused(host, port);
    ASSERT_TRUE(refused.Request("/events"));
    EXPECT_TRUE(refused.ReadToEnd(In(std::chrono::seconds(30))));
    const std::string answer = refused.Received();
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\nRetry-After: 10\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("try again later"), std::string::npos) << answer;
    EXPECT_EQ(StatusAnswer(host, port), 200);

    // A page closed is noticed at its stream's next event or keep-alive comment at the latest.
    pages.back()->Close();
    pages.pop_back();
    ASSERT_TRUE(Eventually([&] {
        auto page = std::make_unique<RawClient>(host, port);
        if (!OpenPage(*page, In(std::chrono::seconds(30)))) return false;
        pages.push_back(std::move(page));
        return true;
    }));

    // Stopped between devices, once the device is written.
    ASSERT_TRUE(Eventually([&] {
        httplib::Client client(host, port);
        const auto status = client.Get("/status.json");
        return status && json::parse(status->body)["totals"]["written"] == 1;
    })) << tool.Err();
    tool.Interrupt();
    ASSERT_TRUE(Eventually([&] { return tool.Ended(); })) << tool.Err();
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i]->ReadToEnd(In(std::chrono::seconds(10)))) << i;
        EXPECT_NE(pages[i]->Received().rfind("\"running\":false"), std::string::npos) << i;
    }
}

// Clients that misbehave hold nothing up: connections that send nothing or half a request are
// given up, a header too long is refused, and meanwhile /status.json answers.
TEST_F(BoardServer, ClientsThatMisbehaveHoldNothingUp) {
    Tool tool(dir_, {"write", "-p", Path("no-port-yet"), "-H", Path("small.hex"), "--wait", "--board", "127.0.0.1:0"});
    std::string host;
    int port = 0;
    ASSERT_TRUE(Eventually([&] { return BoardAddressOf(tool, host, port); })) << tool.Err();

    std::vector<std::unique_ptr<RawClient>> silent;
    std::vector<std::unique_ptr<RawClient>> halting;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(std::make_unique<RawClient>(host, port));
        halting.push_back(std::make_unique<RawClient>(host, port));
        ASSERT_TRUE(halting.back()->Send("GET /events HTTP/1.1\r\nHo"));
    }
    RawClient huge(host, port);
    huge.Send("GET /status.json HTTP/1.1\r\nX-Huge: " + std::string(1 << 20, 'a') + "\r\n\r\n");
    EXPECT_EQ(StatusAnswer(host, port), 200);
    EXPECT_TRUE(huge.ReadToEnd(In(std::chrono::seconds(30))));
    EXPECT_EQ(huge.Received().rfind("HTTP/1.1 400", 0), 0u) << huge.Received();

    for (auto* group : {&silent, &halting}) {
        for (const auto& client : *group) {
            EXPECT_TRUE(client->Connected());
            EXPECT_TRUE(client->ReadToEnd(In(std::chrono::seconds(30)))) << "the server gave the connection up";
        }
    }
    EXPECT_EQ(StatusAnswer(host, port), 200);
    tool.InterruptWaiting();
    ASSERT_TRUE(Eventually([&] { return tool.Ended(); })) << tool.Err();
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
}

// Bound to every address, the station says where a colleague opens the board: no 0.0.0.0, and
// each address said serves it.
TEST_F(BoardServer, EveryAddressIsSaidAsAddressesThatServe) {
    Tool tool(dir_, {"write", "-p", Path("no-port-yet"), "-H", Path("small.hex"), "--wait", "--board", "0.0.0.0:0"});
    std::string urls;
    static const std::regex note(R"(note\[board\]: The station's board is at (http://[^\n]*)\n)");
    ASSERT_TRUE(Eventually([&] {
        const std::string err = tool.Err();
        std::smatch said;
        if (!std::regex_search(err, said, note)) return false;
        urls = said[1];
        return true;
    })) << tool.Err();
    EXPECT_EQ(urls.find("0.0.0.0"), std::string::npos) << urls;
    static const std::regex address(R"(http://([0-9.]+):(\d+)/)");
    int served = 0;
    for (auto url = std::sregex_iterator(urls.begin(), urls.end(), address); url != std::sregex_iterator(); ++url) {
        EXPECT_EQ(StatusAnswer((*url)[1], std::stoi((*url)[2])), 200) << (*url)[0];
        ++served;
    }
    EXPECT_GE(served, 1) << urls;
    tool.InterruptWaiting();
    EXPECT_EQ(tool.Wait(), 0) << tool.Err();
}

// The server alone: a stream whose page takes nothing (its buffers full) ends and gives its place
// up, and then Stop ends at once.
TEST(PageServer, AStreamWhosePageTakesNothingGivesItsPlaceUp) {
    std::atomic<bool> ending{false};
    platform::PageServer server;
    server.EventStream(
        "/s",
        [&](std::uint64_t&) {
            if (ending) return platform::PageServer::Chunk{"", true};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return platform::PageServer::Chunk{std::string(64 * 1024, 'x'), false};
        },
        2, "busy\n");
    const int port = server.Listen("127.0.0.1", 0);
    std::vector<std::unique_ptr<RawClient>> stuck;
    for (int i = 0; i < 2; ++i) {
        stuck.push_back(std::make_unique<RawClient>("127.0.0.1", port));
        ASSERT_TRUE(stuck.back()->Request("/s"));
        ASSERT_TRUE(stuck.back()->ReadUntil("xxxx", In(std::chrono::seconds(30))));
    }
    RawClient refused("127.0.0.1", port);
    ASSERT_TRUE(refused.Request("/s"));
    EXPECT_TRUE(refused.ReadToEnd(In(std::chrono::seconds(30))));
    EXPECT_EQ(refused.Received().rfind("HTTP/1.1 503", 0), 0u) << refused.Received().substr(0, 200);
    // Neither stuck page reads on: both give their places up.
    EXPECT_TRUE(Eventually([&] {
        RawClient page("127.0.0.1", port);
        return page.Request("/s") && page.ReadUntil("\r\n", In(std::chrono::seconds(30))) &&
               page.Received().rfind("HTTP/1.1 200", 0) == 0;
    }));
    ending = true;
    std::atomic<bool> stopped{false};
    std::thread stop([&] {
        server.Stop();
        stopped = true;
    });
    EXPECT_TRUE(Eventually([&] { return stopped.load(); }));
    stop.join();
}

}  // namespace
