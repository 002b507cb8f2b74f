// SPDX-License-Identifier: Apache-2.0
// Command line: option parsing and validation into cmd_options.
#include "command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fields.h"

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

// '+' keeps glibc from permuting argv: parsing stops at the first operand. ':' has getopt
// return ':' for a missing value, which it tells from an unknown letter ('?').
const char OPTION_STRING[] = "+:ac:d:fhlno:r:s:T:tx:vy";

// The codes of the long options lie above every letter, so that a refused letter (optopt
// the letter) is told from a refused long option: optopt 0 for one unknown or the start of
// several, its code for one given a value. All are named alike, as given.
enum { LONG_DRY_RUN = 0x100, LONG_HELP, LONG_VERSION };

const option long_options[] = {
    {"dry-run", no_argument, nullptr, LONG_DRY_RUN},
    {"help", no_argument, nullptr, LONG_HELP},
    {"version", no_argument, nullptr, LONG_VERSION},
    {nullptr, 0, nullptr, 0},
};

// Reads the options of argv from the first with getopt_long, handing take each it returns.
template <typename Take>
void read_options(int argc, char **argv, Take take) {
    optind = 0;  // glibc starts afresh, also when a process parses more than once
    opterr = 0;  // its messages would name argv[0], from libc's catalog, with bytes raw
    for (int c; (c = getopt_long(argc, argv, OPTION_STRING, long_options, nullptr)) != -1;)
        take(c);
}

// The state command of the first suboption of a -c argument, or 0 when it names none.
// getsubopt matches an empty suboption (",connect", "=x") against the placeholder row;
// that is no state command either.
int find_state_cmd(char *arg) {
    char *value = nullptr;
    int row = getsubopt(&arg, state_opts, &value);
    return row > 0 ? row : 0;
}

// A repeat group: options that may be given once between them. The five action letters
// share one, -y and -n share one, every other option is a group of its own. Whether the
// group was given is read from what its options set, so that a refused value (-d of an
// unknown domain, say) does not count as given.
struct repeat_group {
    bool (*given)(const cmd_options *opts);
    void (*report)(int option_letter);  // the message of a repeat
};

void report_dup_option(int option_letter) {
    print_dup_option(cmdname, option_letter);
}

void report_dup_action(int) {
    print_dup_action(cmdname);
}

enum {
    GROUP_ACTION,
    GROUP_CONFIRM,
    GROUP_LIST_ALL,
    GROUP_DOMAIN,
    GROUP_FORCE,
    GROUP_VERBOSE,
    GROUP_HW_OPTIONS,
    GROUP_LISTING,
    GROUP_RETRIES,
    GROUP_TIMEOUT,
};

const repeat_group repeat_groups[] = {
    {[](const cmd_options *o) { return o->action != ACTION_NONE; }, report_dup_action},
    {[](const cmd_options *o) { return o->confirm_mode != CONFIRM_INTERACTIVE; },
     report_dup_option},
    {[](const cmd_options *o) { return o->list_all != 0; }, report_dup_option},
    {[](const cmd_options *o) { return o->domain_given != 0; }, report_dup_option},
    {[](const cmd_options *o) { return (o->flags & FLAG_FORCE) != 0; }, report_dup_option},
    {[](const cmd_options *o) { return (o->flags & FLAG_VERBOSE) != 0; }, report_dup_option},
    {[](const cmd_options *o) { return o->hw_options != nullptr; }, report_dup_option},
    {[](const cmd_options *o) { return o->listing_options != nullptr; }, report_dup_option},
    {[](const cmd_options *o) { return o->retries_given != 0; }, report_dup_option},
    {[](const cmd_options *o) { return o->timeout_given != 0; }, report_dup_option},
};

// Takes an option's argument into opts; false when the argument is refused.
using option_setter = bool (*)(cmd_options *opts, char *arg);

struct option_row {
    int letter;
    int group;
    option_setter set;
};

const option_row option_table[] = {
    {'a', GROUP_LIST_ALL, [](cmd_options *o, char *) { return o->list_all = 1, true; }},
    {'c', GROUP_ACTION,
     [](cmd_options *o, char *arg) {
         o->action = ACTION_CHANGE_STATE;
         o->state_cmd = find_state_cmd(arg);
         return o->state_cmd != 0;
     }},
    {'d', GROUP_DOMAIN,
     [](cmd_options *o, char *arg) {
         if (findDomainId(arg, &domainId) != 0)
             return false;
         o->domain_given = 1;
         o->domain_text = arg;
         return true;
     }},
    {'f', GROUP_FORCE, [](cmd_options *o, char *) { return o->flags |= FLAG_FORCE, true; }},
    {'h', GROUP_ACTION, [](cmd_options *o, char *) { return o->action = ACTION_HELP, true; }},
    {'l', GROUP_ACTION, [](cmd_options *o, char *) { return o->action = ACTION_LIST, true; }},
    {'n', GROUP_CONFIRM, [](cmd_options *o, char *) { return o->confirm_mode = CONFIRM_NO, true; }},
    {'o', GROUP_HW_OPTIONS, [](cmd_options *o, char *arg) { return o->hw_options = arg, true; }},
    {'r', GROUP_RETRIES,
     [](cmd_options *o, char *arg) {
         if (findRetriesValue(arg, &o->retry_count) != 0)
             return false;
         o->retries_given = 1;
         return true;
     }},
    {'s', GROUP_LISTING, [](cmd_options *o, char *arg) { return o->listing_options = arg, true; }},
    {'T', GROUP_TIMEOUT,
     [](cmd_options *o, char *arg) {
         if (findTimeoutValue(arg, &o->timeout) != 0)
             return false;
         o->timeout_given = 1;
         return true;
     }},
    {'t', GROUP_ACTION, [](cmd_options *o, char *) { return o->action = ACTION_TEST, true; }},
    {'x', GROUP_ACTION,
     [](cmd_options *o, char *arg) {
         o->action = ACTION_PRIVATE_FUNC;
         o->hw_function = arg;
         return true;
     }},
    {'v', GROUP_VERBOSE, [](cmd_options *o, char *) { return o->flags |= FLAG_VERBOSE, true; }},
    {'y', GROUP_CONFIRM,
     [](cmd_options *o, char *) { return o->confirm_mode = CONFIRM_YES, true; }},
};

const option_row *find_option(int letter) {
    for (const option_row &row : option_table) {
        if (row.letter == letter)
            return &row;
    }
    return nullptr;
}

// The parser's diagnostics in the parser's form, written here rather than by getopt so that
// the option character is a text a terminal shows escaped, as the texts of every message.
void report_unknown_option(int letter) {
    const char text[] = {static_cast<char>(letter), '\0'};
    // TRANSLATORS: the command name (tolvane), then the option letter as given.
    print_message(stderr, N_("%1$s: invalid option -- '%2$s'\n"), cmdname, text);
}

void report_missing_value(int letter) {
    const char text[] = {static_cast<char>(letter), '\0'};
    // TRANSLATORS: the command name (tolvane), then the option letter that needs a value.
    print_message(stderr, N_("%1$s: option requires an argument -- '%2$s'\n"), cmdname, text);
}

// Takes one letter as getopt_long returned it: an unknown letter, a missing value, a repeat
// within its group and a refused argument are usage errors, and the option still sets what
// it sets, so a later repeat is seen.
void take_option(cmd_options *opts, int letter, char *arg) {
    const option_row *row = find_option(letter);
    if (row == nullptr) {  // '?' or ':', with the letter as given in optopt
        if (letter == ':')
            report_missing_value(optopt);
        else
            report_unknown_option(optopt);
        opts->usage_error = 1;
        return;
    }
    const repeat_group &group = repeat_groups[row->group];
    if (group.given(opts)) {
        opts->usage_error = 1;
        group.report(letter);
    }
    if (!row->set(opts, arg))
        opts->usage_error = 1;
}

// The usage text, and the exit status of a command-line error.
run_result usage_error() {
    usage();
    return run_result::fixed(EXIT_USAGE);
}

// GNU style: the version, the platform the binary was built for, copyright and licence.
void print_version() {
    std::printf("tolvane %s\n", TOLVANE_VERSION);
    std::fputs(TOLVANE_SYSTEM_PLATFORM ? _("built for the system platform\n")
                                       : _("built for the simulated platform\n"),
               stdout);
    std::fputs("Copyright 2026 the tolvane authors\n", stdout);
    std::fputs(_("License: Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"), stdout);
}

// The lines of --help after the synopsis, each looked up on its own; an option's line
// holds its argument and what it does.
const char *const help_texts[] = {
    N_("Manage the attachment points of one domain of a partitioned server.\n"),
    N_("\nOptions:\n"),
    N_(" -a                       list also the components below the boards\n"),
    N_(" -c function              change the state: insert, remove, connect,\n"
       "                            disconnect, configure or unconfigure\n"),
    N_(" -d domain_id|domain_tag  the domain to act on: its number or its tag\n"),
    N_(" -f                       force: act also on a busy attachment point\n"),
    N_(" -h                       write the platform's help for the operands\n"),
    N_(" -l                       list attachment points (the default action)\n"),
    N_(" -n                       answer every question with no\n"),
    N_(" -o hardware_options      options handed to the platform unchanged\n"),
    N_(" -r retry_count           the retry count of a state change\n"),
    N_(" -s listing_options       listing suboptions, separated by commas\n"),
    N_(" -T timeout               the timeout of a state change (needs -r)\n"),
    N_(" -t                       test attachment points\n"),
    N_(" -v                       verbose: progress of changes, two lines per\n"
       "                            attachment point in a listing\n"),
    N_(" -x hardware_function     run a hardware function, such as assign,\n"
       "                            unassign, poweron or poweroff\n"),
    N_(" -y                       answer every question with yes\n"),
    N_("     --dry-run            with -c or -x: run every check, then write the\n"
       "                            requests on standard output instead of sending\n"
       "                            them; the plan cannot know what the platform\n"
       "                            itself will refuse\n"),
    N_("     --help               display this help and exit\n"),
    N_("     --version            output version information and exit\n"),
    N_("\nListing suboptions (-s):\n"),
    N_(" cols=field[:...]         the columns of the first line\n"),
    N_(" cols2=field[:...]        the columns of a second line\n"),
    N_(" sort=[-]field[:...]      the sort keys; a leading - reverses one\n"),
    N_(" delim=text               the text between columns (default: one blank)\n"),
    N_(" noheadings               write no heading lines\n"),
    N_(" select=name(value)[:...] list only what matches; name: ap_id, type, class\n"),
    N_(" match=exact|partial      how select compares (default: exact)\n"),
    N_(" json                     write one JSON document instead of columns\n"),
    N_("\nFields of cols, cols2 and sort:\n"),
};

// The field names of the table, comma-separated, on lines of at most 79 columns.
void print_field_names(FILE *out) {
    std::size_t column = 0;
    for (int i = 0; i < N_FIELDS; i++) {
        std::size_t len = std::strlen(all_fields[i].name);
        bool last = i + 1 == N_FIELDS;
        // The name, its comma and the blank before it.
        if (column != 0 && column + 1 + len + (last ? 0 : 1) > 79) {
            std::fputs("\n", out);
            column = 0;
        }
        std::fputs(" ", out);
        std::fputs(all_fields[i].name, out);
        std::fputs(last ? "\n" : ",", out);
        column += 1 + len + 1;
    }
}

void print_help() {
    usage_to(stdout);
    for (const char *text : help_texts)
        std::fputs(_(text), stdout);
    print_field_names(stdout);
    std::fputs(_("\nThe exit statuses and examples are in tolvane(8).\n"), stdout);
    // TRANSLATORS: the address for bug reports.
    print_message(stdout, N_("Report bugs to: %s\n"), TOLVANE_BUG_ADDRESS);
}

// --help and --version answer at once, whatever else the command line holds; any other
// long option but --dry-run is a usage error. An option's value is none ("-d --help" names
// a domain), nor is what follows "--" or the first operand. Nothing when the run goes on.
std::optional<run_result> take_long_options(int argc, char **argv, cmd_options *opts) {
    int answer = 0;                 // LONG_HELP or LONG_VERSION, whichever came first
    const char *refused = nullptr;  // the first refused long option, as given
    int dry_runs = 0;
    read_options(argc, argv, [&](int c) {
        if (c == LONG_HELP || c == LONG_VERSION)
            answer = answer != 0 ? answer : c;
        else if (c == LONG_DRY_RUN)
            dry_runs++;
        else if (c == '?' && (optopt == 0 || optopt >= LONG_DRY_RUN) && refused == nullptr)
            refused = argv[optind - 1];  // getopt_long has stepped past it
    });
    if (answer != 0) {
        if (answer == LONG_HELP)
            print_help();
        else
            print_version();
        // A help or version text that could not be written is no success (exit_status_of).
        return run_result::of_status(STATUS_OK);
    }
    if (refused != nullptr) {
        // TRANSLATORS: the command name (tolvane), then the option as given.
        print_message(stderr, N_("%1$s: unrecognized option '%2$s'\n"), cmdname, refused);
        return usage_error();
    }
    opts->dry_run = dry_runs > 0;
    if (dry_runs > 1) {
        // TRANSLATORS: the command name (tolvane); --dry-run stays as it is.
        print_message(stderr, N_("%1$s: --dry-run given more than once\n"), cmdname);
        opts->usage_error = 1;
    }
    return std::nullopt;
}

}  // namespace

void usage() {
    usage_to(stderr);
}

void usage_to(FILE *out) {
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
        std::fputs(_(text), out);
}

const char *state_keyword(int state_cmd) {
    constexpr int rows = static_cast<int>(sizeof state_opts / sizeof state_opts[0]);
    return state_cmd > 0 && state_cmd < rows ? state_opts[state_cmd] : nullptr;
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
    // TRANSLATORS: the command name (tolvane), then the option letter.
    print_message(stderr, N_("%1$s: more than one -%2$c option specified\n"), command_name,
                  option_letter);
}

void print_dup_action(const char *command_name) {
    if (command_name == nullptr)
        return;
    // TRANSLATORS: the command name (tolvane); the option letters stay as they are.
    print_message(stderr, N_("%s: more than one action specified (-c,-l,-t,-x)\n"), command_name);
}

std::optional<run_result> parse_command_line(int argc, char **argv, cmd_options *opts) {
    // The long options first: --help and --version answer before any message of a letter.
    if (std::optional<run_result> answered = take_long_options(argc, argv, opts))
        return answered;
    read_options(argc, argv, [opts](int c) {
        if (c < LONG_DRY_RUN)  // the long options are taken
            take_option(opts, c, optarg);
    });

    if (!opts->domain_given)
        opts->usage_error = 1;
    if (opts->action != ACTION_CHANGE_STATE && (opts->timeout_given || opts->retries_given))
        return usage_error();
    if (opts->timeout_given && opts->retry_count == 0) {
        usage();
        print_frame(stderr, "\n %s: %s\n", cmdname, _("timeout set without retries"));
        return run_result::fixed(EXIT_USAGE);
    }
    if (opts->action == ACTION_NONE)
        opts->action = ACTION_LIST;
    if (opts->dry_run && opts->action != ACTION_CHANGE_STATE &&
        opts->action != ACTION_PRIVATE_FUNC) {
        // TRANSLATORS: the command name (tolvane).
        print_message(stderr, N_("%1$s: --dry-run can only be used with -c or -x\n"), cmdname);
        opts->usage_error = 1;
    }
    if (opts->action != ACTION_LIST && (opts->listing_options != nullptr || opts->list_all))
        opts->usage_error = 1;
    if (opts->usage_error)
        return usage_error();
    opts->operands = argv + optind;
    opts->operand_count = argc - optind;
    return std::nullopt;
}
