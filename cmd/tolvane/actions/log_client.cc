// SPDX-License-Identifier: Apache-2.0
// Log client: the journal's native protocol or a syslog(3) datagram, on one socket
// connected once for the run.
#include "log_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int log_fd = -1;
log_destination connected = log_destination::none;
// What the run may still wait for a full queue, in nanoseconds.
long long budget_left_ns = 0;

// A datagram socket connected to path, or -1 where nothing there takes datagrams (no
// file, no listener, or no socket).
int connect_to(const char *path) {
    sockaddr_un addr{};
    if (std::strlen(path) >= sizeof addr.sun_path)
        return -1;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0)
        return fd;
    close(fd);
    return -1;
}

long long now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Waits for room in the queue while the budget lasts; false once it is spent.
bool wait_for_room() {
    if (budget_left_ns <= 0)
        return false;
    long long start = now_ns();
    pollfd p{log_fd, POLLOUT, 0};
    int timeout_ms = static_cast<int>((budget_left_ns + 999999) / 1000000);
    int ready = poll(&p, 1, timeout_ms);
    budget_left_ns -= now_ns() - start;
    if (ready == 0)
        budget_left_ns = 0;
    return budget_left_ns > 0 || ready > 0;
}

void append_le64(std::string &out, std::uint64_t n) {
    for (int i = 0; i < 8; i++)
        out += static_cast<char>((n >> (8 * i)) & 0xff);
}

// NAME=value, or where the value holds a line end NAME, a line end, its length in eight
// bytes (little-endian), the value and a line end.
void append_field(std::string &out, const char *name, const std::string &value) {
    out += name;
    if (value.find('\n') == std::string::npos) {
        out += '=';
        out += value;
    } else {
        out += '\n';
        append_le64(out, value.size());
        out += value;
    }
    out += '\n';
}

}  // namespace

log_destination log_connect(const char *journal_path, const char *syslog_path, long budget_ms) {
    if (log_fd >= 0)
        close(log_fd);
    connected = log_destination::none;
    budget_left_ns = static_cast<long long>(budget_ms) * 1000000LL;
    log_fd = connect_to(journal_path);
    if (log_fd >= 0) {
        connected = log_destination::journal;
    } else if ((log_fd = connect_to(syslog_path)) >= 0) {
        connected = log_destination::syslog;
    }
    return connected;
}

log_destination log_connected() {
    return connected;
}

std::string syslog_datagram(const log_entry &entry, std::time_t now, long pid) {
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr)
        tm = std::tm{};
    char header[96];
    std::snprintf(header, sizeof header,
                  "<%d>%s %2d %02d:%02d:%02d %s[%ld]: ", LOG_FACILITY_AUTHPRIV * 8 + entry.level,
                  months[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  LOG_IDENTITY, pid);
    return header + entry.message;
}

std::string journal_datagram(const log_entry &entry) {
    std::string out;
    append_field(out, "MESSAGE", entry.message);
    append_field(out, "PRIORITY", std::to_string(entry.level));
    append_field(out, "SYSLOG_FACILITY", std::to_string(LOG_FACILITY_AUTHPRIV));
    append_field(out, "SYSLOG_IDENTIFIER", LOG_IDENTITY);
    append_field(out, "MESSAGE_ID", entry.message_id);
    for (const log_field &f : entry.fields)
        append_field(out, f.name.c_str(), f.value);
    return out;
}

std::string log_bytes(const log_entry &entry) {
    switch (connected) {
        case log_destination::journal:
            return journal_datagram(entry);
        case log_destination::syslog:
            return syslog_datagram(entry, std::time(nullptr), static_cast<long>(getpid()));
        case log_destination::none:
            break;
    }
    return "";
}

int log_send(const char *bytes, std::size_t size) {
    if (log_fd < 0 || size == 0)
        return 0;
    int saved_errno = errno;
    int failure = 0;
    while (send(log_fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
        int e = errno;
        if (e == EINTR)
            continue;
        // A log that went away since the connect is as none.
        if (e == ECONNREFUSED || e == ENOTCONN || e == ECONNRESET)
            break;
        if ((e != EAGAIN && e != EWOULDBLOCK) || !wait_for_room()) {
            failure = e == EWOULDBLOCK ? EAGAIN : e;
            break;
        }
    }
    errno = saved_errno;
    return failure;
}
