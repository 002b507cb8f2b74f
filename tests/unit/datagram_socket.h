// SPDX-License-Identifier: Apache-2.0
// A datagram socket of a test's own, bound in a folder of its own, standing in for a log.
#ifndef TOLVANE_TESTS_DATAGRAM_SOCKET_H
#define TOLVANE_TESTS_DATAGRAM_SOCKET_H

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../datagrams.h"

class datagram_socket {
  public:
    datagram_socket() {
        std::string tmpl = testing::TempDir() + "tolvane-log-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr = socket_address(path());
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind the socket");
    }
    ~datagram_socket() {
        close_socket();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    datagram_socket(const datagram_socket &) = delete;
    datagram_socket &operator=(const datagram_socket &) = delete;

    std::string path() const { return (dir_ / "socket").string(); }
    // A path in the folder where nothing is.
    std::string nothing_at() const { return (dir_ / "none").string(); }
    // The socket stops listening; its file stays, as a daemon that died leaves it.
    void close_socket() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    // Sends to the socket until one more datagram would have to wait; how many went.
    int fill() { return fill_socket(path()); }

    // The datagrams that arrived and were not read yet, in order, at most max of them.
    std::vector<std::string> datagrams(int max = -1) { return received_datagrams(fd_, max); }

  private:
    std::filesystem::path dir_;
    int fd_ = -1;
};

#endif
