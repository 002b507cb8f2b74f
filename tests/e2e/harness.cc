// SPDX-License-Identifier: Apache-2.0
// Runs the built tolvane binary in a scratch folder and reads back its output and trace.
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

// Only a build with the simulated platform has the binary with its test hooks.
#ifdef TOLVANE_DEFAULT_HOOKED_BINARY
#define DEFAULT_HOOKED_BINARY TOLVANE_DEFAULT_HOOKED_BINARY
#else
#define DEFAULT_HOOKED_BINARY nullptr
#endif

const char *tolvane_binary() {
    const char *given = std::getenv("TOLVANE_E2E_BINARY");
    return given != nullptr && *given != '\0' ? given : TOLVANE_DEFAULT_BINARY;
}

const char *tolvane_hooked_binary() {
    const char *given = std::getenv("TOLVANE_E2E_BINARY");
    if (given == nullptr || *given == '\0')
        return DEFAULT_HOOKED_BINARY;
    const char *hooked = std::getenv("TOLVANE_E2E_HOOKED_BINARY");
    return hooked != nullptr && *hooked != '\0' ? hooked : nullptr;
}

// Once the variable is set and not empty, just the exact text "1" means the system platform: "0"
// and "yes" both give false instead of falling back to the build's default.
bool tolvane_system_platform() {
    const char *given = std::getenv("TOLVANE_E2E_SYSTEM_PLATFORM");
    if (given == nullptr || *given == '\0')
        return TOLVANE_DEFAULT_SYSTEM_PLATFORM != 0;
    return std::strcmp(given, "1") == 0;
}

namespace {

// A file that cannot be opened reads as an empty string, not as an error, so a run that wrote no
// trace simply has no trace lines.
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed on return, so a child forked afterwards finds the whole text in the file.
void write_file(const fs::path &p, const std::string &text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

struct scratch {
    fs::path dir;
    scratch() {
        std::string tmpl = (fs::temp_directory_path() / "tolvane-e2e-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and dir can
        // be taken from it only after the call.
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
    }
    ~scratch() {
        // The error_code overloads keep the destructor from throwing: a run without a platform
        // file or a folder that cannot be removed is passed over.
        std::error_code ec;
        fs::permissions(dir / "platform.json", fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
};

// The environment of the child: a small fixed one, plus the run's own variables. A test
// hook only works in the hooked binary, so a run that sets one must ask for that binary.
std::vector<std::string> child_env(const tolvane_run &r, const fs::path &dir) {
    for (const auto &kv : r.env) {
        if (kv.first.starts_with("TOLVANE_SIM_TEST_") && !r.hooked)
            throw std::logic_error(kv.first + " needs a run with hooked set");
    }
    // Checked before the fork because binary_of builds a std::string from this pointer, which must
    // not be null.
    if (r.hooked && tolvane_hooked_binary() == nullptr)
        throw std::logic_error("no hooked binary: TOLVANE_E2E_HOOKED_BINARY names none");
    std::vector<std::pair<std::string, std::string>> vars = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", dir.string()},
        {"XDG_STATE_HOME", (dir / "state").string()},
        {"TZ", "UTC"},
        {"LC_ALL", "C"},
        {"TOLVANE_SIM_TRACE", (dir / "trace.jsonl").string()},
    };
    if (!r.platform.empty())
        vars.emplace_back("TOLVANE_PLATFORM", (dir / "platform.json").string());
    // An entry with a known name replaces the value in place, so each name reaches the child once.
    // With TZ given twice in r.env, the default UTC is overwritten twice and the last value
    // stands.
    for (const auto &[k, v] : r.env) {
        bool replaced = false;
        for (auto &kv : vars) {
            if (kv.first == k) {
                kv.second = v;
                replaced = true;
            }
        }
        if (!replaced)
            vars.emplace_back(k, v);
    }
    std::vector<std::string> out;
    for (const auto &[k, v] : vars)
        out.push_back(k + "=" + v);
    return out;
}

// The words of TOLVANE_E2E_WRAPPER, the command that every run goes through; none when unset.
std::vector<std::string> wrapper_words() {
    std::vector<std::string> words;
    const char *w = std::getenv("TOLVANE_E2E_WRAPPER");
    // Words are split at white space alone, with no quoting: a wrapper argument that contains a
    // blank arrives as two words.
    std::istringstream in(w != nullptr ? w : "");
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The binary of a run: the variant with the test hooks when the run needs them.
std::string binary_of(const tolvane_run &r) {
    return r.hooked ? tolvane_hooked_binary() : tolvane_binary();
}

bool write_text(const char *path, const std::string &text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

// How a process gets mounts of its own: root, or a user the system lets unshare them,
// directly; any other user in a user namespace of its own that maps only its own user and
// group, so that it runs with the same identity (and, after exec, no privilege).
enum class private_mounts { mount_namespace, user_namespace, none };

bool enter_private_mounts(private_mounts how) {
    if (how == private_mounts::user_namespace) {
        const std::string uid = std::to_string(geteuid());
        const std::string gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !write_text("/proc/self/uid_map", uid + " " + uid + " 1") ||
            !write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/gid_map", gid + " " + gid + " 1"))
            return false;
    } else if (how != private_mounts::mount_namespace || unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Where the tool sends its records: syslog's socket and the journal's.
constexpr const char *SYSLOG_SOCKET_PATH = "/dev/log";
constexpr const char *JOURNAL_SOCKET_PATH = "/run/systemd/journal/socket";

// Covers a log's socket, in mounts of the process's own, with /dev/null: a record sent
// there is refused. Where there is none (or it is a link that leads nowhere), nothing can
// reach one.
bool cover_log(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return mount("/dev/null", path, nullptr, MS_BIND, nullptr) == 0;
}

bool cover_system_log() {
    return cover_log(SYSLOG_SOCKET_PATH) && cover_log(JOURNAL_SOCKET_PATH);
}

// The first way to private mounts that works here, tried once in a child that covers the
// log with them as a run would.
private_mounts log_seal() {
    static const private_mounts how = [] {
        for (private_mounts way :
             {private_mounts::mount_namespace, private_mounts::user_namespace}) {
            pid_t pid = fork();
            if (pid == 0)
                _exit(enter_private_mounts(way) && cover_system_log() ? 0 : 1);
            int st = 0;
            if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0)
                return way;
        }
        return private_mounts::none;
    }();
    return how;
}

// The /dev whose folder enter_dev_dir binds over the machine's.
bool bind_dev_dir(const std::string &dir) {
    std::string null_path = dir + "/null";
    std::string pts_path = dir + "/pts";
    int fd = open(null_path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return false;
    close(fd);
    mkdir(pts_path.c_str(), 0755);
    // A terminal opened there comes from its pts (a bound copy of the machine's ptmx finds
    // none); that one's mode may let only root open it, as root alone makes such a /dev.
    if (symlink("pts/ptmx", (dir + "/ptmx").c_str()) != 0 && errno != EEXIST)
        return false;
    return mount("/dev/null", null_path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount("/dev/pts", pts_path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           mount(dir.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

[[noreturn]] void exec_child(const tolvane_run &r, const std::vector<std::string> &env) {
    std::vector<std::string> args = r.wrap;
    for (const std::string &w : wrapper_words())
        args.push_back(w);
    bool wrapped = !args.empty();
    args.push_back(wrapped || !r.argv0 ? binary_of(r) : *r.argv0);
    for (const auto &a : r.args)
        args.push_back(a);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envs = env;
    std::vector<char *> envp;
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (!enter_log_dirs(r.dev_dir ? &*r.dev_dir : nullptr, r.run_dir ? &*r.run_dir : nullptr))
        _exit(125);
    if (r.login_uid && !write_text("/proc/self/loginuid", std::to_string(*r.login_uid)))
        _exit(124);
    // The program chooses its own handling of SIGPIPE; it must not inherit the suite's.
    signal(SIGPIPE, SIG_DFL);
    alarm(wrapped ? 600 : 60);  // a hung child is killed rather than hanging the suite
    if (r.as && (setgroups(r.as->groups.size(), r.as->groups.data()) != 0 ||
                 setgid(r.as->gid) != 0 || setuid(r.as->uid) != 0)) {
        _exit(126);
    }
    if (wrapped) {
        execvpe(argv[0], argv.data(), envp.data());  // found through the suite's PATH
    } else {
        execve(binary_of(r).c_str(), argv.data(), envp.data());
    }
    _exit(127);
}

// Opens the descriptor for a sink; file sinks are the named file. A closed sink gets a
// stand-in that is closed once the descriptors are in place; as_stdout is placed apart.
int open_sink(sink k, const fs::path &file, int closed_pipe_end) {
    switch (k) {
        case sink::dev_full:
            return open("/dev/full", O_WRONLY);
        case sink::closed_pipe:
            return closed_pipe_end;
        case sink::closed:
        case sink::as_stdout:
            return open("/dev/null", O_RDONLY);
        case sink::file:
            break;
    }
    return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// The writing end of a pipe whose reading end is already closed, or -1.
int closed_pipe() {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    close(fds[0]);
    return fds[1];
}

int wait_status(pid_t pid) {
    int st = 0;
    // Without WUNTRACED a stopped child does not end the wait, and a signal that interrupts the
    // call just restarts it.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(st))
        return WEXITSTATUS(st);
    if (WIFSIGNALED(st))
        return 128 + WTERMSIG(st);
    return -1;
}

void prepare(const tolvane_run &r, const scratch &s) {
    fs::create_directories(s.dir / "state");
    if (!r.platform.empty()) {
        write_file(s.dir / "platform.json", r.platform);
        // The permissions go after the text is written, as the file could not be opened for
        // writing by an ordinary user afterwards.
        if (r.platform_readonly)
            fs::permissions(s.dir / "platform.json", fs::perms::none);
    }
}

// To be called once the child has ended. Blank trace lines are skipped, while a line that is not
// valid JSON, such as one cut short, makes parse throw.
void collect(run_outcome &res, const scratch &s, const tolvane_run &r) {
    std::istringstream trace(read_file(s.dir / "trace.jsonl"));
    for (std::string line; std::getline(trace, line);) {
        if (!line.empty())
            res.trace.push_back(nlohmann::json::parse(line));
    }
    if (!r.platform.empty()) {
        std::error_code ec;
        // Undoes platform_readonly, without which an ordinary user would read back an empty
        // string.
        fs::permissions(s.dir / "platform.json", fs::perms::owner_all, ec);
        res.platform_after = read_file(s.dir / "platform.json");
    }
}

}  // namespace

// A run's own /dev and /run where it has them, the machine's logs covered where not; with
// neither, the seal of every run.
bool enter_log_dirs(const std::string *dev_dir, const std::string *run_dir) {
    if (dev_dir == nullptr && run_dir == nullptr)
        return seal_system_log();
    if (!enter_private_mounts(private_mounts::mount_namespace))
        return false;
    if (dev_dir != nullptr ? !bind_dev_dir(*dev_dir) : !cover_log(SYSLOG_SOCKET_PATH))
        return false;
    if (run_dir == nullptr)
        return cover_log(JOURNAL_SOCKET_PATH);
    return mount(run_dir->c_str(), "/run", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

bool enter_dev_dir(const std::string &dir) {
    return enter_log_dirs(&dir, nullptr);
}

bool enter_run_dir(const std::string &dir) {
    return enter_log_dirs(nullptr, &dir);
}

bool login_uid_settable() {
    static const bool settable = [] {
        pid_t pid = fork();
        if (pid == 0)
            _exit(write_text("/proc/self/loginuid", "1000") ? 0 : 1);
        int st = 0;
        return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }();
    return settable;
}

bool locale_tests_required() {
    const char *required = std::getenv("TOLVANE_REQUIRE_LOCALE_TESTS");
    return required != nullptr && std::strcmp(required, "1") == 0;
}

std::string missing_locale(const char *name) {
    locale_t loc = newlocale(LC_ALL_MASK, name, nullptr);
    if (loc == nullptr)
        return std::string("the locale ") + name + " is not generated (see locale-gen)";
    freelocale(loc);
    return "";
}

std::string system_log_unsealed() {
    if (log_seal() != private_mounts::none)
        return "";
    return geteuid() == 0 ? "this system refuses a private mount namespace (unshare, mount)"
                          : "this system refuses a user namespace with a private mount "
                            "namespace to this user (unshare, mount)";
}

bool seal_system_log() {
    private_mounts how = log_seal();
    return how == private_mounts::none || (enter_private_mounts(how) && cover_system_log());
}

// Owns the scratch folder, so the folder goes away with the process object, after the destructor's
// body has killed and reaped the child. A pid of -1 means there is no child left to end.
struct tolvane_process::impl {
    scratch s;
    tolvane_run r;
    pid_t pid = -1;
};

tolvane_process::tolvane_process(const tolvane_run &r) : p_(std::make_unique<impl>()) {
    p_->r = r;
    const fs::path &dir = p_->s.dir;
    prepare(r, p_->s);
    write_file(dir / "stdin", r.stdin_text.value_or(""));
    auto env = child_env(r, dir);
    log_seal();  // found once, before the first child needs it
    int pipe_end = -1;
    if (r.out_sink == sink::closed_pipe || r.err_sink == sink::closed_pipe) {
        pipe_end = closed_pipe();
        if (pipe_end < 0)
            throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in =
            r.stdin_text ? open((dir / "stdin").c_str(), O_RDONLY) : open("/dev/null", O_RDONLY);
        int out = open_sink(r.out_sink, dir / "stdout", pipe_end);
        int err = open_sink(r.err_sink, dir / "stderr", pipe_end);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(r.err_sink == sink::as_stdout ? out : err, 2);
        // Only 0, 1 and 2 go to the program, so that a closed one is the lowest free number.
        for (int fd : {in, out, err}) {
            if (fd > 2)
                close(fd);
        }
        if (r.stdin_closed)
            close(0);
        if (r.out_sink == sink::closed)
            close(1);
        if (r.err_sink == sink::closed)
            close(2);
        exec_child(r, env);
    }
    if (pipe_end >= 0)
        close(pipe_end);
    p_->pid = pid;
}

// SIGKILL also ends a child that is stopped, so the wait that follows cannot hang on one. Reaping
// it here leaves no zombie behind.
tolvane_process::~tolvane_process() {
    if (p_ != nullptr && p_->pid > 0) {
        kill(p_->pid, SIGKILL);
        wait_status(p_->pid);
    }
}

int tolvane_process::pid() const {
    return p_->pid;
}

run_outcome tolvane_process::wait() {
    run_outcome res;
    res.status = wait_status(p_->pid);
    // The number may be reused once the child is reaped, so it is cleared to keep the destructor
    // from killing a stranger.
    p_->pid = -1;
    const fs::path &dir = p_->s.dir;
    res.out = read_file(dir / "stdout");
    res.err = read_file(dir / "stderr");
    collect(res, p_->s, p_->r);
    return res;
}

run_outcome run_tolvane(const tolvane_run &r) {
    // The temporary lives to the end of the full expression, so the folder is removed only after
    // the outcome has been read from it.
    return tolvane_process(r).wait();
}

run_outcome run_tolvane_pty(const tolvane_run &r, const std::string &input) {
    scratch s;
    prepare(r, s);
    auto env = child_env(r, s.dir);
    log_seal();
    int master = -1;
    struct termios tio {};
    cfmakeraw(&tio);
    tio.c_iflag = ICRNL;
    tio.c_oflag = 0;       // no output post-processing: the program's bytes as written
    tio.c_lflag = ICANON;  // line input, no echo
    tio.c_cflag = CS8 | CREAD;
    tio.c_cc[VEOF] = 4;
    tio.c_cc[VMIN] = 1;
    pid_t pid = forkpty(&master, nullptr, &tio, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        int out = open((s.dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0)
            _exit(127);
        if (!r.pty_stdout)
            dup2(out, 1);
        if (r.pty_stderr_to_file) {
            int err = open((s.dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0)
                _exit(127);
            dup2(err, 2);
        }
        exec_child(r, env);
    }
    // Written in one go: the terminal queues the lines until the program reads them.
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(master, input.data() + done, input.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    run_outcome res;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            res.err.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has closed the terminal
        }
    }
    close(master);
    res.status = wait_status(pid);
    res.out = read_file(s.dir / "stdout");
    if (r.pty_stderr_to_file) {
        res.pty_screen = std::move(res.err);
        res.err = read_file(s.dir / "stderr");
    }
    collect(res, s, r);
    return res;
}

std::vector<nlohmann::json> run_outcome::calls() const {
    std::vector<nlohmann::json> v;
    for (const auto &t : trace) {
        if (t.contains("call"))
            v.push_back(t);
    }
    return v;
}

std::vector<std::string> run_outcome::call_names() const {
    std::vector<std::string> v;
    for (const auto &t : calls())
        v.push_back(t["call"].get<std::string>());
    return v;
}

std::vector<nlohmann::json> run_outcome::calls_named(const std::string &name) const {
    std::vector<nlohmann::json> v;
    // calls() keeps only lines that have the "call" key, so indexing it is valid here; on a const
    // JSON object a missing key must not be indexed.
    for (const auto &t : calls()) {
        if (t["call"] == name)
            v.push_back(t);
    }
    return v;
}

std::vector<nlohmann::json> run_outcome::callbacks() const {
    std::vector<nlohmann::json> v;
    for (const auto &t : trace) {
        if (t.contains("callback"))
            v.push_back(t);
    }
    return v;
}

// Takes the first exit event in the trace. A program killed before writing one gives -1, which
// differs from 0, the count when nothing is outstanding.
int run_outcome::board_lists_outstanding() const {
    for (const auto &t : trace) {
        if (t.contains("event") && t["event"] == "exit")
            return t["board_lists_outstanding"];
    }
    return -1;
}
