// SPDX-License-Identifier: Apache-2.0
// Listing options: the -s suboptions, the selection filter and the class prefilter.
#include "list_options.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "message.h"

namespace {

// Keyword order is the index getsubopt returns.
enum { OPT_SORT, OPT_COLS, OPT_COLS2, OPT_DELIM, OPT_NOHEADINGS, OPT_SELECT, OPT_MATCH, OPT_JSON };

const char *const list_options[] = {"sort",   "cols",  "cols2", "delim", "noheadings",
                                    "select", "match", "json",  nullptr};

struct match_type {
    const char *keyword;
    int state;
};

const match_type match_type_array[] = {
    {"partial", MATCH_PARTIAL},
    {"exact", MATCH_EXACT},
};

constexpr const char prefilter_lead[] = "class=";

void print_invalid_value(const char *value, const char *suboption) {
    // TRANSLATORS: the command name (tolvane), the value given, then the
    // suboption's name, which stays as it is.
    print_message(stderr, N_("%1$s: invalid value \"%2$s\" for %3$s suboption.\n"), cmdname, value,
                  suboption);
}

void set_all_match_states(list_filter *filter, int state) {
    for (int32_t &s : filter->match_state) {
        s = state;
    }
}

}  // namespace

int extract_list_suboptions(char *text, char **sort, char **cols, char **cols2, int *noheadings,
                            char **delim, char **select, char **match, int *json) {
    char **targets[] = {sort, cols, cols2, delim, nullptr, select, match, nullptr};
    // The bare keywords: each sets its switch, and a value (even an empty one) is refused.
    int *switches[] = {nullptr, nullptr, nullptr, nullptr, noheadings, nullptr, nullptr, json};
    int ok = 1;
    while (text != nullptr && *text != '\0') {
        char *value = nullptr;
        // getsubopt takes the keyword table without const; it never writes to it.
        int index = getsubopt(&text, const_cast<char *const *>(list_options), &value);
        if (index < 0) {
            print_sub_opt_err(3, cmdname, value);
            ok = 0;
        } else if (switches[index] != nullptr) {
            if (value != nullptr) {
                print_sub_opt_err(2, cmdname, list_options[index]);
                ok = 0;
            } else {
                *switches[index] = 1;
            }
        } else if (value == nullptr) {
            print_sub_opt_err(1, cmdname, list_options[index]);
            ok = 0;
        } else {
            *targets[index] = value;
        }
    }
    return ok;
}

void print_sub_opt_err(int code, const char *command_name, const char *suboption) {
    if (command_name == nullptr || suboption == nullptr) {
        return;
    }
    switch (code) {
        case 1:
            // TRANSLATORS: the command name (tolvane), then the suboption as given.
            print_message(stderr, N_("%1$s: sub-option \"%2$s\" requires a value\n"), command_name,
                          suboption);
            break;
        case 2:
            // TRANSLATORS: the command name (tolvane), then the suboption as given.
            print_message(stderr, N_("%1$s: sub-option \"%2$s\" does not take a value\n"),
                          command_name, suboption);
            break;
        case 3:
            // TRANSLATORS: the command name (tolvane), then the suboption as given.
            print_message(stderr, N_("%1$s: sub-option \"%2$s\" unknown\n"), command_name,
                          suboption);
            break;
        default:
            break;
    }
}

int setup_filter(const char *select, const char *match, list_filter *filter, char **prefilter) {
    if (filter == nullptr || prefilter == nullptr) {
        return STATUS_ERROR;
    }
    *prefilter = nullptr;
    set_all_match_states(filter, MATCH_NONE);
    if (select == nullptr && match == nullptr) {
        return STATUS_OK;
    }
    if (select == nullptr) {
        print_match_needs_select(cmdname, "match", "select");
        return STATUS_ERROR;
    }
    int state = MATCH_EXACT;
    if (match != nullptr) {
        const match_type *found = nullptr;
        for (const match_type &row : match_type_array) {
            if (std::strcmp(row.keyword, match) == 0) {
                found = &row;
                break;
            }
        }
        if (found == nullptr) {
            print_invalid_value(match, "match");
            return STATUS_ERROR;
        }
        state = found->state;
    }
    int status = parse_select_opt(select, filter, state);
    if (status != STATUS_OK) {
        return status;
    }
    status = setup_prefilter(filter, prefilter);
    if (status != STATUS_OK) {
        set_all_match_states(filter, MATCH_NONE);
        return status;
    }
    return STATUS_OK;
}

int parse_select_opt(const char *select, list_filter *filter, int state) {
    if (select == nullptr || filter == nullptr) {
        return STATUS_ERROR;
    }
    std::size_t length = std::strlen(select);
    // A length the allocator cannot be asked for is refused by it, with its message.
    int count = length < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(length) + 1 : -1;
    free_ptr<char> copy(static_cast<char *>(config_calloc_check(count, 1)));
    if (copy == nullptr) {
        return STATUS_NO_MEMORY;
    }
    std::memcpy(copy.get(), select, length);

    enum { IN_NAME, IN_VALUE, AFTER_VALUE } scan = IN_NAME;
    char *name = copy.get();
    char *value = nullptr;
    std::size_t depth = 0;
    bool failed = false;
    int status = STATUS_INVALID;
    for (char *p = copy.get(); *p != '\0' && !failed; p++) {
        switch (scan) {
            case IN_NAME:
                if (*p == '(') {
                    *p = '\0';
                    value = p + 1;
                    depth = 1;
                    scan = IN_VALUE;
                }
                break;
            case IN_VALUE:
                if (*p == '(') {
                    depth++;
                } else if (*p == ')' && --depth == 0) {
                    *p = '\0';
                    scan = AFTER_VALUE;
                }
                break;
            case AFTER_VALUE:
                if (*p != ':') {
                    failed = true;
                    break;
                }
                *p = '\0';
                if (set_attrval(name, value, filter, state) != STATUS_OK) {
                    failed = true;
                    break;
                }
                name = p + 1;
                scan = IN_NAME;
                break;
        }
    }
    if (!failed && scan == AFTER_VALUE) {
        status = set_attrval(name, value, filter, state);
    }
    if (status != STATUS_OK) {
        print_invalid_value(select, "select");
    }
    return status;
}

int set_attrval(const char *name, const char *value, list_filter *filter, int state) {
    const list_field *field = find_field(name);
    if (field == nullptr || field->set_filter == nullptr) {
        return STATUS_INVALID;
    }
    int status = field->set_filter(filter, value);
    if (status == STATUS_OK) {
        filter->match_state[field - all_fields] = state;
    }
    return status;
}

int setup_prefilter(list_filter *filter, char **prefilter) {
    *prefilter = nullptr;
    const list_field *class_row = find_field("class");
    int32_t &class_state = filter->match_state[class_row - all_fields];
    if (class_state != MATCH_EXACT) {
        return STATUS_OK;
    }
    constexpr std::size_t lead = sizeof prefilter_lead - 1;
    std::size_t length = strnlen(filter->ldata.ap_class, sizeof filter->ldata.ap_class);
    char *text = static_cast<char *>(config_calloc_check(static_cast<int>(lead + length + 1), 1));
    if (text == nullptr) {
        return STATUS_NO_MEMORY;
    }
    std::memcpy(text, prefilter_lead, lead);
    std::memcpy(text + lead, filter->ldata.ap_class, length);
    *prefilter = text;
    // The list operation already returns only this class; the engine need not filter again.
    class_state = MATCH_NONE;
    class_row->set_filter(filter, "");
    return STATUS_OK;
}

void print_json_excludes(const char *command_name, const char *suboption) {
    // TRANSLATORS: the command name (tolvane), then the names of two suboptions,
    // which stay as they are (the second is json).
    print_message(stderr, N_("%1$s: %2$s suboption cannot be used with %3$s suboption.\n"),
                  command_name, suboption, "json");
}

void print_match_needs_select(const char *command_name, const char *match_keyword,
                              const char *select_keyword) {
    if (command_name == nullptr || match_keyword == nullptr || select_keyword == nullptr) {
        return;
    }
    // TRANSLATORS: the command name (tolvane), then the names of two suboptions,
    // which stay as they are (match, then select).
    print_message(stderr, N_("%1$s: %2$s suboption can only be used with %3$s suboption.\n"),
                  command_name, match_keyword, select_keyword);
}
