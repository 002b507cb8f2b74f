// List action: listing settings, selection, the list request and the hand-off to the engine.
#include "list_action.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dispatch.h"
#include "fields.h"
#include "list_engine.h"
#include "list_options.h"
#include "operand.h"

namespace {

// Ends the run after a listing: a listing that could not be fully written is no success.
[[noreturn]] void exit_after_listing() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        int err = errno;
        const char *format = _("%1$s: cannot write the listing: %2$s\n");
        std::fprintf(stderr, format, cmdname, std::strerror(err));
        std::exit(EXIT_INTERNAL);
    }
    // The reports of unanswered operands went to standard error.
    exit_with_status(STATUS_OK);
}

}  // namespace

int list_action(cmd_options *opts, char **errstring) {
    // The engine cuts the specifications in place, so the defaults are writable copies.
    char default_sort[] = "ap_id";
    char default_cols[] = "ap_id:type:r_state:o_state:condition";
    char verbose_cols[] = "ap_id:r_state:o_state:condition:info";
    char verbose_cols2[] = "status_time:type:busy:physid";
    char default_delim[] = " ";

    char *sort = default_sort;
    char *cols = default_cols;
    char *cols2 = nullptr;
    char *delim = default_delim;
    int noheadings = 0;
    char *select = nullptr;
    char *match = nullptr;

    if ((opts->flags & FLAG_VERBOSE) != 0) {
        cols = verbose_cols;
        cols2 = verbose_cols2;
    }
    // Applied after -v, so a -s text naming only "cols" keeps the -v second line.
    if (opts->listing_options != nullptr &&
        extract_list_suboptions(opts->listing_options, &sort, &cols, &cols2, &noheadings, &delim,
                                &select, &match) == 0) {
        usage_field();
        std::exit(EXIT_USAGE);
    }

    int ap_type_seen = 0;
    for (int i = 0; i < opts->operand_count; i++) {
        if (find_arg_type(opts->operands[i]) != ARG_AP_TYPE)
            continue;
        if (get_dyn(opts->operands[i]) != nullptr) {
            const char *format = _("%1$s: Invalid ap_id: %2$s\n");
            std::fprintf(stderr, format, cmdname, opts->operands[i]);
            std::exit(EXIT_USAGE);
        }
        ap_type_seen = 1;
        break;
    }

    free_ptr<list_filter> filter(
        static_cast<list_filter *>(config_calloc_check(1, static_cast<int>(sizeof(list_filter)))));
    if (filter == nullptr)
        std::exit(EXIT_INTERNAL);

    char *prefilter_text = nullptr;
    int status = setup_filter(select, match, filter.get(), &prefilter_text);
    free_ptr<char> prefilter(prefilter_text);
    if (status != STATUS_OK) {
        prefilter.reset();
        filter.reset();
        std::exit(EXIT_USAGE);
    }

    domain_gate();

    // With an ap type among the operands every record is asked for; the engine picks
    // out what the operands name.
    list_data *records_out = nullptr;
    int nlist = 0;
    int list_flags = opts->list_all != 0 ? LIST_FLAG_ALL : 0;
    if (opts->operand_count == 0 || ap_type_seen != 0) {
        status = rconfig_list_ext(domainId, CALL_FLAG_OPERANDS, 0, nullptr, &records_out, &nlist,
                                  opts->hw_options, prefilter.get(), errstring, list_flags);
    } else {
        status = rconfig_list_ext(domainId, CALL_FLAG_OPERANDS, opts->operand_count, opts->operands,
                                  &records_out, &nlist, opts->hw_options, prefilter.get(),
                                  errstring, list_flags);
    }
    prefilter.reset();
    if (status != STATUS_OK) {
        filter.reset();
        pelkor_error(status, errstring);
        return status;
    }
    free_ptr<list_data[]> records(records_out);

    status = do_config_list(opts->operand_count, opts->operands, records.get(), nlist, sort, cols,
                            cols2, noheadings, delim, filter.get(), opts->list_all);
    records.reset();
    filter.reset();
    if (status != STATUS_OK)
        std::exit(EXIT_USAGE);
    exit_after_listing();
}
