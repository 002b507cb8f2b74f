// SPDX-License-Identifier: Apache-2.0
// The suite's runs of the tool never reach the machine's system log. In a mount namespace
// of the test's own, /dev holds a datagram socket of the test at log, and /run one at the
// journal's socket; a run of each kind the suite makes sends nothing to either, where the
// same run given that /dev or that /run (as the audit tests give theirs) does send its
// records there, and there alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "log_socket.h"
#include "platform_folder.h"

namespace system_log_test {

namespace {

using e2e_fixtures::POLICY_PLATFORM;

tolvane_run policy_run(std::vector<std::string> args) {
    tolvane_run r;
    r.args = std::move(args);
    r.platform = POLICY_PLATFORM;
    return r;
}

// A tool started by a test of its own, as the documentation's examples start it in a shell:
// sealed with seal_system_log, unless the test gave it dev_dir or run_dir.
int run_forked(const tolvane_run &r) {
    shared_folder f;
    f.write(r.platform);
    std::vector<std::string> words = {tolvane_binary()};
    words.insert(words.end(), r.args.begin(), r.args.end());
    std::vector<std::string> vars = {"PATH=/usr/bin:/bin", "HOME=" + f.dir.string(),
                                     "TOLVANE_PLATFORM=" + f.file().string()};
    std::vector<char *> argv, envp;
    for (std::string &w : words)
        argv.push_back(w.data());
    for (std::string &v : vars)
        envp.push_back(v.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const std::string *dev = r.dev_dir ? &*r.dev_dir : nullptr;
        const std::string *run = r.run_dir ? &*r.run_dir : nullptr;
        if (!enter_log_dirs(dev, run))
            _exit(125);
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
}

struct run_kind {
    const char *name;
    tolvane_run run;
    std::function<int(const tolvane_run &)> start;  // the exit status
};

// Each kind of run, once as the suite makes it and once with the test's /dev and once with
// its /run: what went wrong, one line each.
std::string check_kinds(log_dev &syslog, log_dev &journal, const std::vector<run_kind> &kinds) {
    std::string wrong;
    for (const run_kind &k : kinds) {
        tolvane_run with_dev = k.run, with_run = k.run;
        with_dev.dev_dir = syslog.dir();
        with_run.run_dir = journal.dir();
        const struct {
            const tolvane_run *run;
            const char *as;
            bool to_syslog, to_journal;
        } ways[] = {{&k.run, "", false, false},
                    {&with_dev, " with the test's /dev", true, false},
                    {&with_run, " with the test's /run", false, true}};
        for (const auto &way : ways) {
            int status = k.start(*way.run);
            size_t at_syslog = syslog.datagrams().size();
            size_t at_journal = journal.datagrams().size();
            std::string what = std::string(k.name) + way.as + ": ";
            if (status >= 125)
                wrong += what + "not started (" + std::to_string(status) + ")\n";
            else if ((at_syslog != 0) != way.to_syslog || (at_journal != 0) != way.to_journal)
                wrong += what + std::to_string(at_syslog) + " records at /dev/log, " +
                         std::to_string(at_journal) + " at the journal\n";
        }
    }
    return wrong;
}

// Where the runs cannot be kept from the log, this skip is what says so (CI fails it).
TEST(SystemLog, NoRunOfTheSuiteReachesIt) {
    const std::string unsealed = system_log_unsealed();
    if (!unsealed.empty()) {
        const char *required = std::getenv("TOLVANE_REQUIRE_ROOT_TESTS");
        if (required != nullptr && std::strcmp(required, "1") == 0)
            FAIL() << unsealed;
        GTEST_SKIP() << "the runs of the tool may reach this machine's system log: " << unsealed;
    }
    REQUIRE_PRIVATE_DEV();
    auto plain = [](const tolvane_run &r) { return run_tolvane(r).status; };
    std::vector<run_kind> kinds = {
        {"a change", policy_run({"-d", "eng", "-y", "-c", "connect", "SB2"}), plain},
        {"a refused attempt", policy_run({"-d", "eng", "-c", "connect", "SB4"}), plain},
        {"a question at a terminal", policy_run({"-d", "eng", "-c", "disconnect", "SB1"}),
         [](const tolvane_run &r) { return run_tolvane_pty(r, "no\n").status; }},
        {"a tool a test starts itself", policy_run({"-d", "eng", "-t", "SB1"}), run_forked},
    };
    if (tolvane_hooked_binary() != nullptr) {
        run_kind hooked = {"the hooked binary", policy_run({"-d", "eng", "-t", "SB1"}), plain};
        hooked.run.hooked = true;
        kinds.push_back(hooked);
    }

    log_dev log;
    std::unique_ptr<log_dev> journal = journal_run();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(report[0]);
        std::string wrong;
        try {
            const std::string dev = log.dir(), run = journal->dir();
            wrong = enter_log_dirs(&dev, &run) ? check_kinds(log, *journal, kinds)
                                               : "no private /dev and /run\n";
        } catch (const std::exception &e) {
            wrong = std::string("harness: ") + e.what() + "\n";
        }
        _exit(write(report[1], wrong.data(), wrong.size()) == static_cast<ssize_t>(wrong.size())
                  ? 0
                  : 1);
    }
    close(report[1]);
    std::string wrong;
    char buf[4096];
    for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;)
        wrong.append(buf, static_cast<size_t>(n));
    close(report[0]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(wrong, "");
}

}  // namespace

}  // namespace system_log_test
