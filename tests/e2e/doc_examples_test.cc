// SPDX-License-Identifier: Apache-2.0
// The examples of the README and of the documentation in docs/, the walk-through among them,
// run as an operator runs them, so that no shown output can drift.
//
// What is run, and how (kept simple, so that whoever edits the documentation knows):
// - The files are README.md and every docs/*.md. Every line of them that begins with four
//   blanks and "$ " is a command. The commands of one file run in the order they stand, as
//   one session on one fresh demo platform (a new HOME, which is also the working folder;
//   no TOLVANE_* variable; TZ as the tests have it); each file has a session of its own.
// - Each command runs in bash, with the variables that the commands before it exported and
//   with $? set to the exit status of the command before it. "tolvane" is the built binary.
// - Its output is the indented lines that follow it, up to the next command or the end of
//   the indented block; an empty line inside the block is an empty line of output.
//   Standard output and standard error are compared together, in the order written.
// - An output line that ends in a question and its answer, "...(yes/no)? yes" with any
//   two words in the parentheses, makes the command run on a terminal: each answer is
//   typed when its question has appeared, and the terminal echoes it as the file shows.
//   Every other command runs with standard input from /dev/null and no terminal.
// - Times are masked on both sides: "Oct 29 22:13", "Jun  3  2026", "29.10. 22:13",
//   " 5. Mär 2025", 14 digits of status_time_p, 10 digits of seconds since the epoch and
//   RFC 3339 times.
// - The commands of a file form two tests: the English lines, up to the first command that
//   sets LANG, LC_ALL or LC_MESSAGES to a German locale (DocExamples.*), and the German
//   lines, from that one on (DocGermanExamples.*, for a file that has them). The German test
//   runs the English lines first, unchecked, since the session goes on from them; it is
//   skipped as a whole, naming the German lines, when the German locale or the installed
//   German catalogs are missing. The walk-through, docs/operating.md, must have both.
// - A command that sets a locale this machine lacks ends its test there with a skip; with
//   TOLVANE_REQUIRE_LOCALE_TESTS=1 every such skip is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace doc_examples_test {

namespace {

namespace fs = std::filesystem;

// How long a command may stay silent on its terminal before it counts as hung.
constexpr int SILENCE_MS = 30000;

using e2e_fixtures::catalogs_of;

struct question {
    std::string prompt;  // what the program writes before it reads
    std::string answer;  // typed, with the line end
};

struct step {
    std::string command;
    std::string output;
    std::vector<question> questions;
};

using e2e_fixtures::read_file;

std::vector<step> commands_of(const std::string &text) {
    std::vector<step> steps;
    std::vector<std::string> lines;  // output of the last step so far
    bool in_output = false;
    auto finish = [&] {
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        for (const std::string &l : lines)
            steps.back().output += l + "\n";
        lines.clear();
        in_output = false;
    };
    const std::regex asked(R"(^(.*\([^()/ ]+/[^()/ ]+\)\? )(\S+)$)");
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("    $ ")) {
            if (in_output)
                finish();
            steps.push_back({line.substr(6), "", {}});
            in_output = true;
        } else if (in_output && line.empty()) {
            lines.push_back("");
        } else if (in_output && line.starts_with("    ")) {
            lines.push_back(line.substr(4));
            std::smatch m;
            if (std::regex_match(lines.back(), m, asked))
                steps.back().questions.push_back({m[1], m[2].str() + "\n"});
        } else if (in_output) {
            finish();
        }
    }
    if (in_output)
        finish();
    return steps;
}

std::string masked(std::string text) {
    static const std::regex times[] = {
        std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}"),
        std::regex("[A-Z][a-z]{2} [ 0-9][0-9]  [0-9]{4}"),
        std::regex("[0-9]{2}\\.[0-9]{2}\\. [0-9]{2}:[0-9]{2}"),
        std::regex("[ 0-9][0-9]\\. [^ ]+ [0-9]{4}"),
        std::regex(
            "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})"),
        std::regex("\\b[0-9]{14}\\b"),
        std::regex("\\b[0-9]{10}\\b"),
    };
    for (const std::regex &r : times)
        text = std::regex_replace(text, r, "<time>");
    return text;
}

// The locale a command sets for the messages; empty when it sets none.
std::string locale_set(const std::string &command) {
    static const std::regex sets(R"(\b(LANG|LC_ALL|LC_MESSAGES)=([^ ;'"]+))");
    std::smatch m;
    return std::regex_search(command, m, sets) ? m[2].str() : "";
}

// Why the locale a command sets cannot be used here; empty when it can or none is set.
std::string missing_locale(const std::string &command) {
    std::string name = locale_set(command);
    if (name.empty())
        return "";
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
    if (loc == nullptr)
        return "the locale " + name + " is not generated (see locale-gen)";
    freelocale(loc);
    if (name.starts_with("de")) {
        for (const std::string &path : catalogs_of("de")) {
            if (!fs::exists(path))
                return "the German catalog is not installed: " + path +
                       " is missing (install the tolvane package)";
        }
    }
    return "";
}

// One shell session: a fresh HOME, the variables exported so far, the last exit status.
class session {
  public:
    session() {
        std::string tmpl = testing::TempDir() + "tolvane-doc-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        fs::create_directory(dir_ / "bin");
        fs::create_directory(dir_ / "home");
        // "tolvane" on the PATH runs the built binary, through the tests' wrapper if any.
        const char *wrapper = std::getenv("TOLVANE_E2E_WRAPPER");
        std::ofstream(dir_ / "bin/tolvane")
            << "#!/bin/sh\nexec " << (wrapper != nullptr ? wrapper : "") << " '" << TOLVANE_BINARY
            << "' \"$@\"\n";
        fs::permissions(dir_ / "bin/tolvane", fs::perms::owner_all);
        system_log_unsealed();  // the way to keep the steps from the system log, found once
        const char *path = std::getenv("PATH");
        const char *tz = std::getenv("TZ");
        std::ofstream(dir_ / "state") << "export PATH='" << (dir_ / "bin").string() << ":"
                                      << (path != nullptr ? path : "/usr/bin:/bin") << "'\n"
                                      << "export HOME='" << home().string() << "'\n"
                                      << "export TZ='" << (tz != nullptr ? tz : "UTC") << "'\n";
    }
    ~session() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    fs::path home() const { return dir_ / "home"; }

    // Runs one command; returns what it wrote, standard output and error together.
    std::string run(const step &s) {
        std::ofstream(dir_ / "step.sh")
            << ". '" << (dir_ / "state").string() << "'\n"
            << "__last() { return " << last_ << "; }\n__last\n"
            << s.command << "\n"
            << "__status=$?\nexport -p > '" << (dir_ / "state").string() << "'\n"
            << "exit $__status\n";
        return s.questions.empty() ? run_plain() : run_on_terminal(s.questions);
    }

  private:
    // The step's runs of the tool, as every run of the suite, never reach the system log.
    [[noreturn]] void exec_bash() {
        if (chdir(home().c_str()) != 0 || !seal_system_log())
            _exit(127);
        std::string script = (dir_ / "step.sh").string();
        char *const argv[] = {const_cast<char *>("bash"), const_cast<char *>("--norc"),
                              const_cast<char *>("--noprofile"), script.data(), nullptr};
        char *const envp[] = {nullptr};  // everything comes from the state file
        execve("/bin/bash", argv, envp);
        _exit(127);
    }

    void finish(pid_t pid) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        last_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string run_plain() {
        fs::path out = dir_ / "output";
        pid_t pid = fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0) {
            int in = open("/dev/null", O_RDONLY);
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || fd < 0)
                _exit(127);
            dup2(in, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            exec_bash();
        }
        finish(pid);
        return read_file(out);
    }

    // Standard input, output and error on one terminal that echoes, without turning line
    // ends into carriage return and line feed, so that the screen reads as the file.
    std::string run_on_terminal(const std::vector<question> &questions) {
        struct termios tio {};
        cfmakeraw(&tio);
        tio.c_iflag = ICRNL;
        tio.c_oflag = 0;
        tio.c_lflag = ICANON | ECHO;
        tio.c_cflag = CS8 | CREAD;
        tio.c_cc[VEOF] = 4;
        tio.c_cc[VMIN] = 1;
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, &tio, nullptr);
        if (pid < 0)
            throw std::runtime_error("forkpty failed");
        if (pid == 0)
            exec_bash();
        std::string screen;
        size_t next = 0;
        char buf[4096];
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            int ready = poll(&p, 1, SILENCE_MS);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                ADD_FAILURE() << "no output and no end for " << SILENCE_MS << " ms; screen:\n"
                              << screen;
                kill(pid, SIGKILL);
                break;
            }
            ssize_t n = read(master, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // EIO once the session has closed the terminal
            screen.append(buf, static_cast<size_t>(n));
            if (next < questions.size() && screen.ends_with(questions[next].prompt)) {
                const std::string &a = questions[next++].answer;
                if (write(master, a.data(), a.size()) != static_cast<ssize_t>(a.size()))
                    ADD_FAILURE() << "could not type the answer " << a;
            }
        }
        close(master);
        finish(pid);
        return screen;
    }

    fs::path dir_;
    int last_ = 0;
};

// The source folder, where README.md and docs/ are.
const fs::path &source_dir() {
    static const fs::path dir = fs::path(TOLVANE_FIXTURES).parent_path().parent_path();
    return dir;
}

// The files whose commands are run, as paths from the source folder: README.md and every
// docs/*.md, in the order of their names.
std::vector<std::string> documentation_files() {
    std::vector<std::string> files = {"README.md"};
    std::vector<std::string> docs;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(source_dir() / "docs", ec)) {
        if (e.is_regular_file() && e.path().extension() == ".md")
            docs.push_back("docs/" + e.path().filename().string());
    }
    std::sort(docs.begin(), docs.end());
    files.insert(files.end(), docs.begin(), docs.end());
    return files;
}

// A file's commands; the German lines are those from the first command that sets a German
// locale on.
struct command_parts {
    std::vector<step> english;
    std::vector<step> german;
};

command_parts commands_in(const std::string &file) {
    std::vector<step> steps = commands_of(read_file(source_dir() / file));
    command_parts parts;
    for (step &st : steps) {
        if (parts.german.empty() && !locale_set(st.command).starts_with("de"))
            parts.english.push_back(std::move(st));
        else
            parts.german.push_back(std::move(st));
    }
    return parts;
}

// The files that have English lines, and those that have German lines.
std::vector<std::string> files_with_english_lines() {
    std::vector<std::string> files;
    for (const std::string &f : documentation_files()) {
        if (!commands_in(f).english.empty())
            files.push_back(f);
    }
    return files;
}

std::vector<std::string> files_with_german_lines() {
    std::vector<std::string> files;
    for (const std::string &f : documentation_files()) {
        if (!commands_in(f).german.empty())
            files.push_back(f);
    }
    return files;
}

// "docs/operating.md" names its tests docs_operating_md.
std::string test_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// Runs the steps in the session and compares each output with the file's; a step whose
// locale is missing ends the test with a skip, or a failure where the locale is required.
void run_checked(session &s, const std::string &file, const std::vector<step> &steps) {
    for (const step &st : steps) {
        std::string why = missing_locale(st.command);
        if (!why.empty()) {
            if (locale_tests_required())
                FAIL() << file << ": $ " << st.command << ": " << why;
            GTEST_SKIP() << file << ": $ " << st.command << ": " << why;
        }
        SCOPED_TRACE(file + ": $ " + st.command);
        EXPECT_EQ(masked(s.run(st)), masked(st.output));
    }
}

// The walk-through is where an operator's session is shown, in English and in German: were
// its lines no longer found, its tests would be gone unseen.
TEST(DocExamplesWalkThrough, HasEnglishAndGermanLines) {
    command_parts parts = commands_in("docs/operating.md");
    EXPECT_FALSE(parts.english.empty())
        << "docs/operating.md has no \"$ \" lines before the German ones";
    EXPECT_FALSE(parts.german.empty())
        << "docs/operating.md has no \"$ \" line that sets a German locale";
}

class DocExamples : public testing::TestWithParam<std::string> {};

TEST_P(DocExamples, EnglishLinesPrintWhatTheFileShows) {
    const std::string &file = GetParam();
    command_parts parts = commands_in(file);
    ASSERT_FALSE(parts.english.empty()) << file << " has no \"$ \" lines before the German ones";
    session s;
    run_checked(s, file, parts.english);
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExamples, testing::ValuesIn(files_with_english_lines()),
                         test_name);

class DocGermanExamples : public testing::TestWithParam<std::string> {};

TEST_P(DocGermanExamples, GermanLinesPrintWhatTheFileShows) {
    const std::string &file = GetParam();
    command_parts parts = commands_in(file);
    ASSERT_FALSE(parts.german.empty()) << file << " has no \"$ \" line that sets a German locale";
    for (const step &st : parts.german) {
        std::string why = missing_locale(st.command);
        if (why.empty())
            continue;
        std::string lines = "the German lines of " + file + " ($ " + parts.german.front().command +
                            " and the " + std::to_string(parts.german.size() - 1) +
                            " after it) are not run: " + why;
        if (locale_tests_required())
            FAIL() << lines;
        GTEST_SKIP() << lines;
    }
    session s;
    // The German lines go on from the state the English ones leave; those are checked by
    // the test of their own.
    for (const step &st : parts.english)
        s.run(st);
    run_checked(s, file, parts.german);
}

INSTANTIATE_TEST_SUITE_P(Docs, DocGermanExamples, testing::ValuesIn(files_with_german_lines()),
                         test_name);

}  // namespace

}  // namespace doc_examples_test
