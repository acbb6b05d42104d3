/*
 * Relays message frames between the browser, on standard input and output, and the app, on a Unix
 * socket. run connects, sends the host frame ahead of everything else and then hands over to
 * relay, which polls both inputs in a single thread. Each way has a Direction whose assembler
 * keeps a partly read frame between reads. A finished frame is encoded anew in the other side's
 * byte order, and the first close or refusal on either side ends both ways.
 */
#include "BrowserHost.h"

#include "webfill/BrowserSocketPath.h"
#include "webfill/FrameCodec.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace BrowserHost {

namespace {

constexpr int kBrowserIn = STDIN_FILENO;
constexpr int kBrowserOut = STDOUT_FILENO;
// The app refuses longer texts in the host frame; so does this end, rather than send what will be refused.
constexpr size_t kMaxText = 4096;

// Notes go to stderr because stdout carries the frames: a stray line there would be read by the
// browser as a frame's length.
void note(const char* what) {
    std::fprintf(stderr, "orvi-browser-host: %s\n", what);
}

// write may take only part of the data, so the loop goes on from where it stopped. A result of 0
// counts as failure, since retrying it could loop forever.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool writeFrame(int fd, const std::string& body, FrameCodec::ByteOrder order) {
    const auto frame = FrameCodec::encode(body, order);
    return frame && writeAll(fd, frame->data(), frame->size());
}

std::string printable(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, kMaxText)) {
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return out;
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : printable(text)) {
        // printable has already removed control characters, so the quote and the backslash are the
        // only ones JSON still needs escaped. Escaping comes after the cut, so the result can be
        // longer than kMaxText.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

int connectToApp() {
    const std::string path = BrowserSocketPath::path();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than the array, because the copy below takes its closing zero
    // along.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    // Whoever listens there must be this user, as the app checks the host in turn.
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        note("the socket belongs to another user; not connecting");
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor from here on; the failure paths above close it themselves.
    return fd;
}

// One direction of the relay: frames read from `from` in one byte order, written to `to` in another.
struct Direction {
    int from;
    int to;
    FrameCodec::ByteOrder readOrder;
    FrameCodec::ByteOrder writeOrder;
    const char* name; // "browser" or "app", for the notes
    // Built from readOrder, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    FrameCodec::Assembler assembler{readOrder};
};

// What relay does after one read: keep polling, end with exitClean, or end with exitRefused.
enum class Step { goOn, closed, refused };

Step relayOnce(Direction& direction) {
    char buffer[16384];
    // Never more than the current frame needs: a refused frame's body is never read.
    const size_t wanted = std::min(direction.assembler.want(), sizeof(buffer));
    const ssize_t got = ::read(direction.from, buffer, wanted);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) {
            return Step::goOn;
        }
        std::fprintf(stderr, "orvi-browser-host: reading from the %s failed\n", direction.name);
        return Step::refused;
    }
    // End of stream. Between two frames it is an ordinary close; within one, the rest of the frame
    // can no longer come.
    if (got == 0) {
        if (direction.assembler.atBoundary()) {
            return Step::closed;
        }
        std::fprintf(stderr, "orvi-browser-host: the %s closed in the middle of a frame\n", direction.name);
        return Step::refused;
    }
    direction.assembler.feed(buffer, size_t(got));
    switch (direction.assembler.state()) {
    case FrameCodec::Assembler::State::needMore:
        return Step::goOn;
    case FrameCodec::Assembler::State::oversize:
        std::fprintf(stderr, "orvi-browser-host: refused a frame of %u bytes from the %s (the bound is %u)\n",
                     direction.assembler.announcedLength(), direction.name, FrameCodec::maxBody);
        return Step::refused;
    case FrameCodec::Assembler::State::frame:
        // The frame is written out in full before anything else is read, so a slow receiver holds
        // up the other way too.
        if (!writeFrame(direction.to, direction.assembler.take(), direction.writeOrder)) {
            // The other side went away while its frame was on its way: a close, not a fault of this frame.
            return Step::closed;
        }
        return Step::goOn;
    }
    return Step::refused;
}

int relay(int app) {
    // Native messaging gives the frame length in the machine's own byte order; the socket side
    // uses little endian on every machine.
    Direction fromBrowser{kBrowserIn, app, FrameCodec::ByteOrder::native, FrameCodec::ByteOrder::little, "browser"};
    Direction fromApp{app, kBrowserOut, FrameCodec::ByteOrder::little, FrameCodec::ByteOrder::native, "app"};
    for (;;) {
        // The order must match that of directions below, as both are read with the same index.
        pollfd fds[2] = {{kBrowserIn, POLLIN, 0}, {app, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return exitRefused;
        }
        Direction* directions[2] = {&fromBrowser, &fromApp};
        for (int i = 0; i < 2; ++i) {
            // A hang-up is handled by reading as well: read hands over what is still buffered and
            // only then returns 0.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            switch (relayOnce(*directions[i])) {
            case Step::goOn:
                break;
            case Step::closed:
                return exitClean;
            case Step::refused:
                return exitRefused;
            }
        }
    }
}

} // namespace

std::string originFromArguments(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.rfind("chrome-extension://", 0) == 0) {
            return argument;
        }
    }
    // The program's own name is not among the arguments, so Firefox's manifest path is at 0 and
    // the extension's id at 1. A lone argument is taken as it is, and none gives an empty origin.
    if (arguments.size() >= 2) {
        return arguments[1];
    }
    return arguments.empty() ? std::string() : arguments[0];
}

std::string hostFrame(const std::string& origin, const std::string& browser) {
    return "{\"type\":\"host\",\"v\":1,\"origin\":" + jsonText(origin) + ",\"browser\":" + jsonText(browser) + "}";
}

// Linux cuts this name to 15 characters. If the file cannot be read, the name stays empty and the
// host frame carries an empty browser text.
std::string parentName() {
    std::ifstream comm("/proc/" + std::to_string(::getppid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

int run(const std::vector<std::string>& arguments) {
    // A peer that closes while a frame is written to it is a close, told by write's EPIPE, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    const int app = connectToApp();
    if (app < 0) {
        return writeFrame(kBrowserOut, "{\"type\":\"unavailable\"}", FrameCodec::ByteOrder::native) ? exitClean
                                                                                                    : exitRefused;
    }
    // A failed write here is taken as the app having closed, hence the clean status. The relay
    // starts only after this frame, so no browser frame can reach the app before it.
    if (!writeFrame(app, hostFrame(originFromArguments(arguments), parentName()), FrameCodec::ByteOrder::little)) {
        ::close(app);
        return exitClean;
    }
    const int status = relay(app);
    ::close(app);
    return status;
}

} // namespace BrowserHost
