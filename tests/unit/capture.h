// SPDX-License-Identifier: Apache-2.0
// What a piece of code writes on standard error, for tests of the routines that report.
#ifndef TOLVANE_TESTS_CAPTURE_H
#define TOLVANE_TESTS_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// The whole contents of fd, read from its beginning.
inline std::string read_fd(int fd) {
    std::string s;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, static_cast<size_t>(n));
    return s;
}

// What fn writes on standard error.
inline std::string capture_stderr(const std::function<void()> &fn) {
    std::fflush(stderr);
    FILE *tmp = std::tmpfile();
    int saved = dup(STDERR_FILENO);
    dup2(fileno(tmp), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string s = read_fd(fileno(tmp));
    std::fclose(tmp);
    return s;
}

#endif
