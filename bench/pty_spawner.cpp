/*
 * Runs a request-and-answer exchange between the harness and a forked helper over one
 * SOCK_SEQPACKET socket pair. start sends the size and arguments, and serve answers with a Reply
 * and the master descriptor; finish then sends one command byte, and serve answers with an Ended
 * once the program has been reaped. Each send is one whole message, so neither side needs length
 * fields. After a successful start serve expects a command next, so start and finish must
 * alternate.
 */
#include "pty_spawner.h"

#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A request: the terminal's size, then the arguments, each ending with a NUL.
struct Request {
    int cols;
    int rows;
};

// The answer to a request; with pid > 0 the master side comes along.
struct Reply {
    pid_t pid;
    int error;
};

constexpr char kill_command = 'k';
constexpr char wait_command = 'w';

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pty_spawner: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void send_reply(int socket, const Reply& reply, int fd) {
    struct iovec part = {const_cast<Reply*>(&reply), sizeof reply};
    struct msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Without a descriptor, as after a failed forkpty, the reply goes out with no control data.
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        struct cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    sendmsg(socket, &message, 0);
}

Reply receive_reply(int socket, int& fd) {
    Reply reply{};
    struct iovec part = {&reply, sizeof reply};
    struct msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The flag makes the received master close on exec, so programs the harness itself executes do
    // not inherit it.
    if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) != static_cast<ssize_t>(sizeof reply)) fail("recvmsg");
    fd = -1;
    for (struct cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h))
        if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
    return reply;
}

constexpr std::size_t longest_request = 16384;

// The spawner's loop. It allocates nothing: what it touches, each program
// it starts has counted as its own.
[[noreturn]] void serve(int socket) {
    static char request[longest_request + 1];
    static char* argv[1024];
    for (;;) {
        const ssize_t n = recv(socket, request, longest_request, 0);
        // recv gives 0 once the harness's end is closed. _exit skips the exit handlers and stdio
        // buffers copied from the harness.
        if (n < static_cast<ssize_t>(sizeof(Request))) _exit(0);  // the harness has gone
        request[n] = '\0';
        Request r;
        std::memcpy(&r, request, sizeof r);
        std::size_t argc = 0;
        // The arguments stay in place and argv points into the request. With "ls" and "-l" after
        // the 8-byte Request, n is 14: the pointers are at offsets 8 and 11, and 14 ends the loop.
        // The last slot is kept for the null.
        for (char* arg = request + sizeof r; arg < request + n && argc + 1 < std::size(argv);
             arg += std::strlen(arg) + 1)
            argv[argc++] = arg;
        argv[argc] = nullptr;

        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(r.cols);
        size.ws_row = static_cast<unsigned short>(r.rows);
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            // The child's standard streams are already the new terminal, so a failed exec is
            // reported there, among the program's output.
            execvp(argv[0], argv);
            std::perror(argv[0]);
            _exit(127);
        }
        send_reply(socket, {child, child < 0 ? errno : 0}, master);
        if (child < 0) continue;
        // The harness has its own duplicate by now; a copy kept here would hold the terminal open
        // after the harness closes its master.
        close(master);

        char command = kill_command;  // also where the harness has gone
        if (recv(socket, &command, 1, 0) != 1 || command == kill_command) kill(child, SIGKILL);
        PtySpawner::Ended ended{};
        // wait4 reports the usage of this one child, not a total over all children so far.
        while (wait4(child, &ended.status, 0, &ended.usage) < 0 && errno == EINTR) {
        }
        send(socket, &ended, sizeof ended, MSG_NOSIGNAL);
    }
}

}  // namespace

PtySpawner::PtySpawner() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
    std::fflush(nullptr);
    spawner_ = fork();
    if (spawner_ < 0) fail("fork");
    if (spawner_ == 0) {
        // If the spawner kept this end open, its recv would never see the harness go away.
        close(ends[0]);
        serve(ends[1]);
    }
    close(ends[1]);
    socket_ = ends[0];
}

PtySpawner::~PtySpawner() {
    // Closing comes first because it is what ends serve's loop; waiting first would block forever.
    // A program still running is killed.
    close(socket_);
    waitpid(spawner_, nullptr, 0);
}

int PtySpawner::start(const std::vector<char*>& argv, int cols, int rows) {
    const Request r{cols, rows};
    std::string request(reinterpret_cast<const char*>(&r), sizeof r);
    // The closing null is skipped, and the + 1 copies each argument's NUL, by which serve
    // separates them.
    for (const char* arg : argv)
        if (arg != nullptr) request.append(arg, std::strlen(arg) + 1);
    if (request.size() > longest_request) {
        std::fprintf(stderr, "pty_spawner: the arguments are too long\n");
        std::exit(2);
    }
    if (send(socket_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        fail("send");
    int master = -1;
    const Reply reply = receive_reply(socket_, master);
    if (reply.pid < 0) {
        errno = reply.error;
        fail("forkpty");
    }
    return master;
}

PtySpawner::Ended PtySpawner::finish(bool kill) {
    const char command = kill ? kill_command : wait_command;
    if (send(socket_, &command, 1, MSG_NOSIGNAL) != 1) fail("send");
    Ended ended{};
    if (recv(socket_, &ended, sizeof ended, 0) != static_cast<ssize_t>(sizeof ended)) fail("recv");
    return ended;
}
