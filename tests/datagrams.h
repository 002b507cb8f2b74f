// SPDX-License-Identifier: Apache-2.0
// What the tests' stand-ins for a log do with their datagram sockets: the address of a
// path, a queue filled until a sender would wait, and the datagrams not read yet.
#ifndef TOLVANE_TESTS_DATAGRAMS_H
#define TOLVANE_TESTS_DATAGRAMS_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

inline sockaddr_un socket_address(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

// Sends to the socket at path until one more datagram would have to wait (a log daemon
// that stopped reading); how many went.
inline int fill_socket(const std::string &path) {
    int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = socket_address(path);
    const std::string filler(512, 'f');
    int sent = 0;
    while (sendto(out, filler.data(), filler.size(), MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr *>(&addr), sizeof addr) >= 0)
        sent++;
    close(out);
    return sent;
}

// The datagrams that arrived at fd and were not read yet, in order, at most max of them
// (every one for a negative max).
inline std::vector<std::string> received_datagrams(int fd, int max = -1) {
    std::vector<std::string> v;
    std::vector<char> buf(65536);
    for (ssize_t n; max-- != 0 && (n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT)) >= 0;)
        v.emplace_back(buf.data(), static_cast<size_t>(n));
    return v;
}

#endif
