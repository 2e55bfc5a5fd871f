// Where cpp-httplib's implementation is not at hand (the MinGW builds: Debian's libcpp-httplib-dev
// is a split build whose implementation is a Linux shared library), the board cannot be served:
// Listen says so, and write --board ends as for an address that cannot be bound.
#include "platform/PageServer.h"

#include <stdexcept>

namespace platform {

struct PageServer::State {};

PageServer::PageServer() : state_(std::make_unique<State>()) {}
PageServer::~PageServer() = default;
void PageServer::Page(const std::string&, const std::string&, std::function<std::string()>) {}
void PageServer::EventStream(const std::string&, Stream) {}

int PageServer::Listen(const std::string&, int) {
    throw std::runtime_error("this build of the program has no web server: the board is served on Linux.");
}

void PageServer::Stop() {}

}  // namespace platform
