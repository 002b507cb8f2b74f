// SPDX-License-Identifier: Apache-2.0
// List action: listing settings, selection, the list request and the hand-off to the engine.
#include "list_action.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fields.h"
#include "gate.h"
#include "list_engine.h"
#include "list_options.h"
#include "operand.h"

namespace {

// The listing's specifications; the engine cuts them in place, so the defaults are
// writable copies.
struct list_settings {
    char default_sort[6] = "ap_id";
    char default_cols[37] = "ap_id:type:r_state:o_state:condition";
    char verbose_cols[37] = "ap_id:r_state:o_state:condition:info";
    char verbose_cols2[29] = "status_time:type:busy:physid";
    char default_delim[2] = " ";

    char *sort = default_sort;
    char *cols = default_cols;
    char *cols2 = nullptr;
    char *delim = default_delim;
    int noheadings = 0;
    char *select = nullptr;
    char *match = nullptr;
    int json = 0;
    // The column specifications the -s text named, null where it named none: a JSON
    // listing takes its fields from these alone, never from the defaults or -v.
    char *given_cols = nullptr;
    char *given_cols2 = nullptr;
};

// The defaults, -v, then the -s text; false when a suboption was refused.
bool settle_settings(cmd_options *opts, list_settings *s) {
    if ((opts->flags & FLAG_VERBOSE) != 0) {
        s->cols = s->verbose_cols;
        s->cols2 = s->verbose_cols2;
    }
    // Applied after -v, so a -s text naming only "cols" keeps the -v second line.
    if (opts->listing_options == nullptr)
        return true;
    char *cols_before = s->cols;
    char *cols2_before = s->cols2;
    bool ok =
        extract_list_suboptions(opts->listing_options, &s->sort, &s->cols, &s->cols2,
                                &s->noheadings, &s->delim, &s->select, &s->match, &s->json) != 0;
    // A value the text gave points into it, never at a default.
    s->given_cols = s->cols != cols_before ? s->cols : nullptr;
    s->given_cols2 = s->cols2 != cols2_before ? s->cols2 : nullptr;
    return ok;
}

// A JSON listing has no columns to delimit nor headings to leave out: a script that
// asks for them learns of its mistake. False after the messages.
bool json_settings_fit(const list_settings *s) {
    if (s->json == 0)
        return true;
    bool fit = true;
    if (s->delim != s->default_delim) {
        print_json_excludes(cmdname, "delim");
        fit = false;
    }
    if (s->noheadings != 0) {
        print_json_excludes(cmdname, "noheadings");
        fit = false;
    }
    return fit;
}

// Whether an ap type is among the operands; an ap type with a dynamic part is refused
// (*refused), with its message.
bool ap_type_among(const cmd_options *opts, bool *refused) {
    for (int i = 0; i < opts->operand_count; i++) {
        if (find_arg_type(opts->operands[i]) != ARG_AP_TYPE)
            continue;
        if (get_dyn(opts->operands[i]) != nullptr) {
            // TRANSLATORS: the command name (tolvane), then the operand.
            print_message(stderr, N_("%1$s: Invalid ap_id: %2$s\n"), cmdname, opts->operands[i]);
            *refused = true;
        }
        return true;
    }
    return false;
}

// The end of a listing: one that could not be fully written is no success.
run_result listing_written() {
    if (int err = flush_stdout(); err != 0) {
        // TRANSLATORS: the command name (tolvane), then the system's error text.
        print_message(stderr, N_("%1$s: cannot write the listing: %2$s\n"), cmdname,
                      std::strerror(err));
        return run_result::fixed(EXIT_INTERNAL);
    }
    // The reports of unanswered operands went to standard error.
    return run_result::of_status(STATUS_OK);
}

}  // namespace

run_result list_action(cmd_options *opts, char **errstring) {
    list_settings s;
    if (!settle_settings(opts, &s)) {
        usage_field();
        return run_result::fixed(EXIT_USAGE);
    }
    if (!json_settings_fit(&s))
        return run_result::fixed(EXIT_USAGE);

    bool refused = false;
    bool ap_type_seen = ap_type_among(opts, &refused);
    if (refused)
        return run_result::fixed(EXIT_USAGE);

    free_ptr<list_filter> filter(
        static_cast<list_filter *>(config_calloc_check(1, static_cast<int>(sizeof(list_filter)))));
    if (filter == nullptr)
        return run_result::fixed(EXIT_INTERNAL);

    char *prefilter_text = nullptr;
    int status = setup_filter(s.select, s.match, filter.get(), &prefilter_text);
    free_ptr<char> prefilter(prefilter_text);
    if (status != STATUS_OK)
        return run_result::fixed(EXIT_USAGE);

    if (!domain_gate())
        return run_result::fixed(EXIT_DOMAIN_NOT_RUNNING);

    // With an ap type among the operands every record is asked for; the engine picks
    // out what the operands name.
    bool all = opts->operand_count == 0 || ap_type_seen;
    list_data *records_out = nullptr;
    int nlist = 0;
    int list_flags = opts->list_all != 0 ? LIST_FLAG_ALL : 0;
    status = rconfig_list_ext(domainId, CALL_FLAG_OPERANDS, all ? 0 : opts->operand_count,
                              all ? nullptr : opts->operands, &records_out, &nlist,
                              opts->hw_options, prefilter.get(), errstring, list_flags);
    if (status != STATUS_OK) {
        pelkor_error(status, errstring);
        return run_result::of_status(status);
    }
    free_ptr<list_data[]> records(records_out);

    if (s.json != 0) {
        status =
            do_config_list_json(opts->operand_count, opts->operands, records.get(), nlist, s.sort,
                                s.given_cols, s.given_cols2, filter.get(), opts->list_all, stdout);
    } else {
        status =
            do_config_list(opts->operand_count, opts->operands, records.get(), nlist, s.sort,
                           s.cols, s.cols2, s.noheadings, s.delim, filter.get(), opts->list_all);
    }
    if (status != STATUS_OK)
        return run_result::fixed(EXIT_USAGE);
    return listing_written();
}
