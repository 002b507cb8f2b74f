// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary -s texts through the suboption split and the selection set-up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "list_options.h"

namespace {

bool points_into(const char *p, const std::vector<char> &text) {
    return p == nullptr || (p >= text.data() && p < text.data() + text.size());
}

// Sets up a filter from select and match and checks what it leaves.
void run_filter(const char *select, const char *match) {
    free_ptr<list_filter> filter(
        static_cast<list_filter *>(config_calloc_check(1, sizeof(list_filter))));
    FUZZ_CHECK(filter != nullptr);
    char *prefilter = nullptr;
    int status = setup_filter(select, match, filter.get(), &prefilter);
    free_ptr<char> owned(prefilter);

    FUZZ_CHECK(status == STATUS_OK || status == STATUS_ERROR || status == STATUS_INVALID ||
               status == STATUS_NO_MEMORY);
    FUZZ_CHECK(status == STATUS_OK || prefilter == nullptr);
    const list_data &values = filter->ldata;
    FUZZ_CHECK(strnlen(values.log_id, sizeof values.log_id) < sizeof values.log_id);
    FUZZ_CHECK(strnlen(values.type, sizeof values.type) < sizeof values.type);
    FUZZ_CHECK(strnlen(values.ap_class, sizeof values.ap_class) < sizeof values.ap_class);
    for (int i = 0; i < N_FIELDS; i++) {
        int32_t state = filter->match_state[i];
        FUZZ_CHECK(state == MATCH_PARTIAL || state == MATCH_EXACT || state == MATCH_NONE);
        FUZZ_CHECK(all_fields[i].set_filter != nullptr || state == MATCH_NONE);
    }
    const int class_row = 10;
    if (status == STATUS_OK) {
        FUZZ_CHECK(filter->match_state[class_row] != MATCH_EXACT);
    }
    if (prefilter != nullptr) {
        FUZZ_CHECK(std::strncmp(prefilter, "class=", 6) == 0);
        FUZZ_CHECK(std::strlen(prefilter) <= 6 + sizeof values.ap_class - 1);
        FUZZ_CHECK(filter->match_state[class_row] == MATCH_NONE);
        FUZZ_CHECK(values.ap_class[0] == '\0');
    }

    // The filter as the listing engine uses it, against a record of its own values.
    list_data record{};
    std::memcpy(record.log_id, values.log_id, sizeof record.log_id);
    std::memcpy(record.type, values.type, sizeof record.type);
    std::memcpy(record.ap_class, values.ap_class, sizeof record.ap_class);
    for (int i = 0; i < N_FIELDS; i++) {
        FUZZ_CHECK(all_fields[i].compare(&values, &record, filter->match_state[i]) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    quiet_stderr quiet;
    cmdname = "tolvane";

    // The -s argument as the command line hands it over: writable, cut at the first NUL.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::vector<char> whole(text);

    char *sort = nullptr;
    char *cols = nullptr;
    char *cols2 = nullptr;
    char *delim = nullptr;
    char *select = nullptr;
    char *match = nullptr;
    int noheadings = 0;
    int json = 0;
    int ok = extract_list_suboptions(text.data(), &sort, &cols, &cols2, &noheadings, &delim,
                                     &select, &match, &json);
    FUZZ_CHECK(ok == 0 || ok == 1);
    FUZZ_CHECK(noheadings == 0 || noheadings == 1);
    FUZZ_CHECK(json == 0 || json == 1);
    for (const char *value : {sort, cols, cols2, delim, select, match}) {
        FUZZ_CHECK(points_into(value, text));
    }
    if (ok == 1) {
        run_filter(select, match);
    }
    // The whole text as a select value too, commas included, under both match types.
    run_filter(whole.data(), nullptr);
    run_filter(whole.data(), "partial");
    run_filter(nullptr, whole.data());
    return 0;
}
