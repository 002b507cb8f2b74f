// Command line: start-up, option parsing and validation into cmd_options.
#include "command_line.h"

#include <unistd.h>

#include <charconv>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "dispatch.h"
#include "domain_services.h"

// Set at start-up; the default keeps messages well-formed when the modules are used
// without tolvane_main.
const char *cmdname = "tolvane";
int domainId = 0;

namespace {

// Keywords of -c; the row is the state command. Row 0 keeps rows and codes aligned.
char *const state_opts[] = {
    const_cast<char *>(""),
    const_cast<char *>("insert"),
    const_cast<char *>("remove"),
    const_cast<char *>("connect"),
    const_cast<char *>("disconnect"),
    const_cast<char *>("configure"),
    const_cast<char *>("unconfigure"),
    nullptr,
};

// '+' keeps glibc from permuting argv: parsing stops at the first operand.
const char OPTION_STRING[] = "+ac:d:fhlno:r:s:T:tx:vy";

// The state command of the first suboption of a -c argument, or 0 when it names none.
// getsubopt matches an empty suboption (",connect", "=x") against the placeholder row;
// that is no state command either.
int find_state_cmd(char *arg) {
    char *value = nullptr;
    int row = getsubopt(&arg, state_opts, &value);
    return row > 0 ? row : 0;
}

}  // namespace

void usage() {
    static const char *const usage_texts[] = {
        N_("Usage:\n"),
        N_(" tolvane -d domain_id|domain_tag [-f] [-y|-n] [-v] [-o hardware_options]\n"
           "\t-c function [-T timeout] [-r retry_count] ap_id...\n"),
        N_(" tolvane -d domain_id|domain_tag [-f] [-y|-n] [-v] [-o hardware_options]\n"
           "\t-x hardware_function ap_id...\n"),
        N_(" tolvane -d domain_id|domain_tag [-v] [-a] [-s listing_options]\n"
           "\t[-o hardware_options] [-l [ap_id|ap_type...]]\n"),
        N_(" tolvane -d domain_id|domain_tag [-v] [-o hardware_options] -t ap_id...\n"),
        N_(" tolvane -d domain_id|domain_tag [-v] [-o hardware_options] -h\n"
           "\t[ap_id|ap_type...]\n\n"),
    };
    // Plain text, not a format: a translation may hold a '%'.
    for (const char *text : usage_texts)
        std::fputs(_(text), stderr);
}

namespace tolvane {
const char *basename(const char *path) {
    if (path == nullptr)
        return path;
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
}  // namespace tolvane

void print_dup_option(const char *command_name, int option_letter) {
    if (command_name == nullptr)
        return;
    // Positional arguments let a translation reorder them; ISO C++ format checking
    // does not know them, so the format is not handed over as a literal.
    const char *format = _("%1$s: more than one -%2$c option specified\n");
    std::fprintf(stderr, format, command_name, option_letter);
}

void print_dup_action(const char *command_name) {
    if (command_name == nullptr)
        return;
    std::fprintf(stderr, _("%s: more than one action specified (-c,-l,-t,-x)\n"), command_name);
}

int findDomainId(const char *text, int *id) {
    if (text == nullptr || id == nullptr || *text == '\0')
        return 1;
    return DomainID(text, id);
}

int findTimeoutValue(const char *text, int *value) {
    if (text == nullptr || value == nullptr)
        return 1;
    return findUintValue(text, value);
}

int findRetriesValue(const char *text, int *value) {
    if (text == nullptr || value == nullptr)
        return 1;
    return findUintValue(text, value);
}

int findUintValue(const char *text, int *value) {
    if (text == nullptr || value == nullptr)
        return 1;
    std::string_view digits(text);
    if (digits.empty())
        return 1;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 1;
    }
    // A value beyond the int range is refused as a usage error rather than wrapped:
    // from_chars reports it instead of overflowing.
    int v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return 1;
    *value = v;
    return 0;
}

void parse_command_line(int argc, char **argv, cmd_options *opts) {
    // 0 makes glibc's getopt start afresh, also when a process parses more than once.
    optind = 0;
    int c;
    while ((c = getopt(argc, argv, OPTION_STRING)) != -1) {
        switch (c) {
            case 'a':
                if (opts->list_all) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                opts->list_all = 1;
                break;
            case 'c':
                if (opts->action != ACTION_NONE) {
                    opts->usage_error = 1;
                    print_dup_action(cmdname);
                }
                opts->action = ACTION_CHANGE_STATE;
                opts->state_cmd = find_state_cmd(optarg);
                if (opts->state_cmd == 0)
                    opts->usage_error = 1;
                break;
            case 'd':
                if (opts->domain_given) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                if (findDomainId(optarg, &domainId) == 0) {
                    opts->domain_given = 1;
                } else {
                    opts->usage_error = 1;
                }
                break;
            case 'f':
                if (opts->flags & FLAG_FORCE) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                opts->flags |= FLAG_FORCE;
                break;
            case 'h':
            case 'l':
            case 't':
                if (opts->action != ACTION_NONE) {
                    opts->usage_error = 1;
                    print_dup_action(cmdname);
                }
                opts->action = c == 'h' ? ACTION_HELP : c == 'l' ? ACTION_LIST : ACTION_TEST;
                break;
            case 'n':
            case 'y':
                // -n and -y share one setting.
                if (opts->confirm_mode != CONFIRM_INTERACTIVE) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                opts->confirm_mode = c == 'n' ? CONFIRM_NO : CONFIRM_YES;
                break;
            case 'o':
                if (opts->hw_options != nullptr) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                opts->hw_options = optarg;
                break;
            case 'r':
                if (opts->retries_given) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                if (findRetriesValue(optarg, &opts->retry_count) == 0) {
                    opts->retries_given = 1;
                } else {
                    opts->usage_error = 1;
                }
                break;
            case 's':
                if (opts->listing_options != nullptr) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                opts->listing_options = optarg;
                break;
            case 'T':
                if (opts->timeout_given) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                if (findTimeoutValue(optarg, &opts->timeout) == 0) {
                    opts->timeout_given = 1;
                } else {
                    opts->usage_error = 1;
                }
                break;
            case 'x':
                if (opts->action != ACTION_NONE) {
                    opts->usage_error = 1;
                    print_dup_action(cmdname);
                }
                opts->action = ACTION_PRIVATE_FUNC;
                opts->hw_function = optarg;
                break;
            case 'v':
                if (opts->flags & FLAG_VERBOSE) {
                    opts->usage_error = 1;
                    print_dup_option(cmdname, c);
                }
                opts->flags |= FLAG_VERBOSE;
                break;
            default:
                // getopt has written its own diagnostic.
                opts->usage_error = 1;
                break;
        }
    }

    if (!opts->domain_given)
        opts->usage_error = 1;
    if (opts->action != ACTION_CHANGE_STATE && (opts->timeout_given || opts->retries_given)) {
        usage();
        std::exit(EXIT_USAGE);
    }
    if (opts->timeout_given && opts->retry_count == 0) {
        usage();
        std::fprintf(stderr, "\n %s: %s\n", cmdname, _("timeout set without retries"));
        std::exit(EXIT_USAGE);
    }
    if (opts->action == ACTION_NONE)
        opts->action = ACTION_LIST;
    if (opts->action != ACTION_LIST && (opts->listing_options != nullptr || opts->list_all)) {
        opts->usage_error = 1;
    }
    if (opts->usage_error) {
        usage();
        std::exit(EXIT_USAGE);
    }
    opts->operands = argv + optind;
    opts->operand_count = argc - optind;
}

void tolvane_main(int argc, char **argv) {
    cmdname = argc >= 1 && argv[0] != nullptr ? tolvane::basename(argv[0]) : "tolvane";
    std::setlocale(LC_ALL, "");
    textdomain(TEXT_DOMAIN);
    // A closed pipe must not kill the run halfway through a request: its writes fail
    // instead, and the run ends with 70 unless it failed for another reason.
    std::signal(SIGPIPE, SIG_IGN);
    cmd_options opts;
    parse_command_line(argc, argv, &opts);
    dispatch(&opts);
}
