// SPDX-License-Identifier: Apache-2.0
// The remote configuration library of the simulated platform (rconfig_*): each entry point a
// short shim over its core (listing, state changes, hardware functions, tests, help), nothing
// thrown across it and its call traced.
#include "ap_tests.h"
#include "board_functions.h"
#include "help.h"
#include "listing.h"
#include "requests.h"
#include "state_changes.h"
#include "trace.h"

using namespace sim;

extern "C" int rconfig_list_ext(int domain, int call_flag, int count, char *const *ap_ids,
                                list_data **list, int *nlist, const char *options,
                                const char *prefilter, char **errstring, int list_flags) {
    int status = guarded([&] {
        return list_aps(domain, count, ap_ids, list, nlist, prefilter, errstring, list_flags);
    });
    trace_call(call_name(outside_call::rconfig_list_ext),
               {trace_int("domain", domain), trace_int("call_flag", call_flag),
                trace_texts("ap_ids", count, ap_ids), trace_text("options", options),
                trace_text("prefilter", prefilter), trace_int("list_flags", list_flags),
                trace_int("status", status), trace_int("count", nlist == nullptr ? 0 : *nlist),
                trace_detail(status, errstring)});
    return status;
}

extern "C" int rconfig_change_state(int domain, int state_cmd, int call_flag, int count,
                                    char *const *ap_ids, const char *options,
                                    struct confirm_callback *confirm,
                                    struct message_callback *message, char **errstring, int flags,
                                    int timeout, int retries) {
    int status = guarded([&] {
        return change_states(domain, state_cmd, count, ap_ids, confirm, message, errstring, flags);
    });
    trace_call(call_name(outside_call::rconfig_change_state),
               {trace_int("domain", domain), trace_int("state_cmd", state_cmd),
                trace_int("call_flag", call_flag), trace_texts("ap_ids", count, ap_ids),
                trace_text("options", options), trace_int("flags", flags),
                trace_int("timeout", timeout), trace_int("retries", retries),
                trace_int("status", status), trace_detail(status, errstring)});
    return status;
}

extern "C" int rconfig_private_func(int domain, const char *function, int call_flag, int count,
                                    char *const *ap_ids, const char *options,
                                    struct confirm_callback *confirm,
                                    struct message_callback *message, char **errstring, int flags) {
    int status = guarded([&] {
        return run_hw_function(domain, function, count, ap_ids, confirm, message, errstring);
    });
    trace_call(call_name(outside_call::rconfig_private_func),
               {trace_int("domain", domain), trace_text("function", function),
                trace_int("call_flag", call_flag), trace_texts("ap_ids", count, ap_ids),
                trace_text("options", options), trace_int("flags", flags),
                trace_int("status", status), trace_detail(status, errstring)});
    return status;
}

extern "C" int rconfig_test(int domain, int call_flag, int count, char *const *ap_ids,
                            const char *options, struct message_callback *message, char **errstring,
                            int flags) {
    int status = guarded([&] { return test_aps(domain, count, ap_ids, message, errstring); });
    trace_call(
        call_name(outside_call::rconfig_test),
        {trace_int("domain", domain), trace_int("call_flag", call_flag),
         trace_texts("ap_ids", count, ap_ids), trace_text("options", options),
         trace_int("flags", flags), trace_int("status", status), trace_detail(status, errstring)});
    return status;
}

extern "C" int rconfig_help(int domain, int call_flag, int count, char *const *ap_ids,
                            struct message_callback *message, const char *options, int flags) {
    int status = guarded([&] { return send_help(domain, count, ap_ids, message); });
    trace_call(call_name(outside_call::rconfig_help),
               {trace_int("domain", domain), trace_int("call_flag", call_flag),
                trace_texts("ap_ids", count, ap_ids), trace_text("options", options),
                trace_int("flags", flags), trace_int("status", status)});
    return status;
}

extern "C" int rconfig_ap_id_cmp(int domain, int call_flag, const char *ap_id1,
                                 const char *ap_id2) {
    int result = guarded([&] { return compare_ap_ids(ap_id1, ap_id2); });
    trace_call(
        call_name(outside_call::rconfig_ap_id_cmp),
        {trace_int("domain", domain), trace_int("call_flag", call_flag),
         trace_text("ap_id1", ap_id1), trace_text("ap_id2", ap_id2), trace_int("result", result)});
    return result;
}

extern "C" const char *rconfig_strerror(int status) {
    const char *text = status_text(status);
    trace_call("rconfig_strerror", {trace_int("status", status), trace_text("text", text)});
    return text;
}
