// SPDX-License-Identifier: Apache-2.0
// A system log of a test's own: a folder that a run sees as /dev, with a datagram socket
// bound at its "log" (or none), or one it sees as /run, with the journal's socket at its
// systemd/journal/socket; and the records that arrived there.
#ifndef TOLVANE_E2E_LOG_SOCKET_H
#define TOLVANE_E2E_LOG_SOCKET_H

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../datagrams.h"
#include "../journal_protocol.h"
#include "platform_folder.h"

// One datagram as syslog(3) sends it: "<PRI>Mmm dd hh:mm:ss tolvane[PID]: MESSAGE".
struct log_record {
    int priority = -1;  // facility * 8 + level
    long pid = -1;
    std::string message;
};

// Why the runs of this machine cannot have a /dev of their own, or "" when they can.
inline std::string private_dev_unavailable() {
    if (geteuid() != 0)
        return "binding a socket at /dev/log in a private mount namespace needs root";
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = unshare(CLONE_NEWNS) == 0 &&
                  mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        _exit(ok ? 0 : 1);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return "this system refuses a private mount namespace (unshare, mount)";
    return "";
}

// Skips the test, saying why, where a private /dev cannot be had; with
// TOLVANE_REQUIRE_ROOT_TESTS=1 (as CI, which runs as root, sets it) that is a failure.
#define REQUIRE_PRIVATE_DEV()                                                  \
    do {                                                                       \
        std::string why_ = private_dev_unavailable();                          \
        if (!why_.empty()) {                                                   \
            const char *required_ = std::getenv("TOLVANE_REQUIRE_ROOT_TESTS"); \
            if (required_ != nullptr && std::strcmp(required_, "1") == 0)      \
                FAIL() << why_;                                                \
            GTEST_SKIP() << why_;                                              \
        }                                                                      \
    } while (0)

// Where in its folder a log has its socket: syslog's in a /dev, the journal's in a /run.
inline constexpr const char *SYSLOG_AT = "log";
inline constexpr const char *JOURNAL_AT = "systemd/journal/socket";

class log_dev {
  public:
    // bound: a socket at the place, else the folder has no log at all.
    explicit log_dev(bool bound = true, const char *at = SYSLOG_AT) : at_(at) {
        std::filesystem::create_directories((folder_.dir / at_).parent_path());
        if (!bound)
            return;
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr = address();
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind the log socket");
    }
    ~log_dev() { stop(); }
    // The log stops listening; its socket stays, as a daemon that died leaves it.
    void stop() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    log_dev(const log_dev &) = delete;
    log_dev &operator=(const log_dev &) = delete;

    std::string dir() const { return folder_.dir.string(); }

    // Sends datagrams to the socket until one more would have to wait: a log daemon that
    // stopped reading. Returns how many went.
    int fill() { return fill_socket(path()); }

    // Every datagram that arrived and was not read yet, in order.
    std::vector<std::string> datagrams() { return received_datagrams(fd_); }

    // The datagrams that arrived, read as records; one that is no record fails the test.
    std::vector<log_record> records() {
        static const std::regex frame(
            R"(<([0-9]+)>[A-Z][a-z][a-z] [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] )"
            R"(tolvane\[([0-9]+)\]: ([^\n]*))");
        std::vector<log_record> v;
        for (const std::string &d : datagrams()) {
            std::smatch m;
            if (!std::regex_match(d, m, frame)) {
                ADD_FAILURE() << "not in the form of syslog(3): " << d;
                continue;
            }
            v.push_back({std::stoi(m[1]), std::stol(m[2]), m[3]});
        }
        return v;
    }

    // The datagrams that arrived, read as entries in the journal's native protocol.
    std::vector<journal_fields> entries() {
        std::vector<journal_fields> v;
        for (const std::string &d : datagrams())
            v.push_back(parse_journal(d));
        return v;
    }

  private:
    std::string path() const { return (folder_.dir / at_).string(); }
    sockaddr_un address() const { return socket_address(path()); }

    shared_folder folder_;
    const char *at_;
    int fd_ = -1;
};

// A journal of a test's own: a folder that a run sees as /run (run_dir).
inline std::unique_ptr<log_dev> journal_run(bool bound = true) {
    return std::make_unique<log_dev>(bound, JOURNAL_AT);
}

// Facility authpriv (10) with the levels of the records.
inline constexpr int AUTHPRIV_NOTICE = 10 * 8 + 5;
inline constexpr int AUTHPRIV_WARNING = 10 * 8 + 4;
inline constexpr int AUTHPRIV_ERR = 10 * 8 + 3;

#endif
