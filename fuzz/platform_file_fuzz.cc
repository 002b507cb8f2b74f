// SPDX-License-Identifier: Apache-2.0
// Fuzz target: arbitrary platform files through the simulated platform's loader, then every
// outside call and the listing engine on what loaded, and the write-back of changes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "domain_services.h"
#include "drcmd.h"
#include "fuzz_support.h"
#include "list_engine.h"
#include "list_options.h"
#include "platform_load.h"
#include "sim_codes.h"
#include "sim_testing.h"

// Input: the bytes of the platform file.

namespace {

// The platform file of this process, in a folder of its own.
const std::string &platform_path() {
    // A function-local static is initialized once, so the first input creates the folder and
    // clears the variable, and later inputs write to the same path.
    static const std::string path = [] {
        std::string dir = fuzz_folder("tolvane-platform-fuzz");
        unsetenv("TOLVANE_SIM_TRACE");
        return dir + "/platform.json";
    }();
    return path;
}

// Binary mode keeps each byte as stored, so the result can be compared with the fuzz input. An
// empty or unopened file gives an empty string.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The answer 1 means yes, so a request that asks a question goes on instead of stopping there.
int confirm_all(void *, const char *) {
    return 1;
}

int drop_message(void *, const char *) {
    return 0;
}

// The library neither keeps nor frees callback records, so one pair serves every request.
confirm_callback confirm{confirm_all, nullptr};
message_callback message{drop_message, nullptr};

// Writable copies of texts, as the tool hands operands over.
struct texts {
    // v points into the strings of keep, so keep must not change once the constructor is done. A
    // copied object would still point at the original's strings, which is why the functions below
    // take texts by reference.
    std::vector<std::string> keep;
    std::vector<char *> v;
    explicit texts(const std::vector<std::string> &t) : keep(t) {
        for (auto &k : keep)
            v.push_back(k.data());
        // The closing null ends the vector as in argv, and count() leaves it out: no names give
        // count 0 and a vector holding just the null.
        v.push_back(nullptr);
    }
    int count() const { return static_cast<int>(keep.size()); }
    char **data() { return v.data(); }
};

// Safe to call when no detail was set, since free accepts null. The reset keeps the next call from
// starting with a pointer that is already freed.
void drop_detail(char **errstring) {
    std::free(*errstring);
    *errstring = nullptr;
}

// The cleanup call nulls only this function's copy of the pointer. The caller's own variable still
// holds the old address and must be reset before it is used again.
void give_back(int count, char **list) {
    drcmd_cleanup_board_list(count, &list);
}

// The listing engine over what the list request returned, every field in the columns.
void list_and_print(int domain, texts &operands, int list_flags) {
    list_data *records = nullptr;
    // Starts at -1 so that the check after a successful call shows that the count was really set.
    int nlist = -1;
    char *errstring = nullptr;
    int st = rconfig_list_ext(domain, 1, operands.count(), operands.data(), &records, &nlist,
                              nullptr, nullptr, &errstring, list_flags);
    drop_detail(&errstring);
    // A refused listing is a valid outcome, but it must hand out no records, so there is nothing
    // to free on this path.
    if (st != 0) {
        FUZZ_CHECK(records == nullptr);
        return;
    }
    FUZZ_CHECK(records != nullptr && nlist >= 0);
    free_ptr<list_filter> filter(
        static_cast<list_filter *>(config_calloc_check(1, sizeof(list_filter))));
    FUZZ_CHECK(filter != nullptr);
    char *prefilter = nullptr;
    FUZZ_CHECK(setup_filter(nullptr, nullptr, filter.get(), &prefilter) == STATUS_OK);
    char sort[] = "ap_id:-info:class:status_time";
    char cols[] = "ap_id:physid:class:type:info:r_state";
    char cols2[] = "status_time:status_time_p:busy:condition:o_state";
    // Opened once and left open for the whole process, so long runs do not use up file
    // descriptors.
    static FILE *const devnull = std::fopen("/dev/null", "w");
    FUZZ_CHECK(devnull != nullptr);
    // The listing gets its own writable copy, so nothing it does to the texts can reach the
    // operands, which the caller uses again.
    texts args(operands.keep);
    domainId = domain;
    int result = do_config_list_stream(args.count(), args.data(), records, nlist, sort, cols, cols2,
                                       0, " ", filter.get(), list_flags != 0, devnull);
    FUZZ_CHECK(result == STATUS_OK);
    // The records are one contiguous array, so a single free releases them all, and only once the
    // listing no longer reads them.
    std::free(records);
}

// Every board-policy call of the tool on these names, each list given back.
void board_policy(int domain, texts &names) {
    int count = 0;
    char **boards = nullptr;
    char *note = nullptr;
    // The statuses in this function are ignored because a refusal is as valid as a success. The
    // list goes back either way, as the library requires even after a failed call.
    drcmd_find_non_blacklisted_boards(names.count(), names.data(), &count, &boards, &note);
    std::free(note);
    give_back(count, boards);

    int nids = 0;
    char **ids = nullptr;
    drcmd_find_board_ids(names.count(), names.data(), 2, &nids, &ids, nullptr);
    char *errstring = nullptr;
    // The same ids go through the assign, unassign and activity queries in turn. Count and list
    // are reset each round; otherwise a query that sets neither would make give_back release the
    // previous round's list a second time.
    for (int what = 0; what < 3; what++) {
        count = 0;
        boards = nullptr;
        if (what == 0)
            drcmd_check_domain_assign(domain, nids, ids, &count, &boards, &errstring);
        if (what == 1)
            drcmd_check_domain_unassign(domain, nids, ids, &count, &boards, &errstring);
        if (what == 2)
            drcmd_check_domain_activity(domain, nids, ids, &count, &boards, 101, &errstring);
        drop_detail(&errstring);
        give_back(count, boards);
    }
    // The ids are input to all three queries, so they are given back only after the last one.
    give_back(nids, ids);
    int permitted = 0;
    drcmd_check_domain_permission(domain, &permitted, &errstring);
    drop_detail(&errstring);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    quiet_stderr quiet;
    cmdname = "tolvane";
    print_time_set_now(1765000000);
    const std::string &path = platform_path();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        FUZZ_CHECK(out.good());
    }

    int st = tolvane_sim_load_platform(path.c_str());
    FUZZ_CHECK(st == 0 || st == sim::STATUS_BROKEN_PLATFORM);
    if (st != 0) {
        // Every call fails, and the file is never written.
        int id = 0;
        FUZZ_CHECK(DomainID("3", &id) == st);
        char *errstring = nullptr;
        texts none({});
        FUZZ_CHECK(rconfig_change_state(3, 3, 1, 0, none.data(), nullptr, &confirm, &message,
                                        &errstring, 0, 0, 0) == st);
        FUZZ_CHECK(errstring == nullptr);
        FUZZ_CHECK(read_file(path) == bytes);
        return 0;
    }

    // The load keeps the bytes its records were read from, and where each record lies.
    FUZZ_CHECK(sim::loaded_file().text.view() == bytes);
    FUZZ_CHECK(sim::loaded_file().places.size() == sim::loaded().aps.size());

    // What loaded, copied: changes below reload the platform.
    std::vector<int> domains;
    std::vector<std::string> names;
    for (const sim::domain_rec &d : sim::loaded().domains) {
        if (domains.size() < 3)
            domains.push_back(d.id);
    }
    for (const sim::ap_rec &a : sim::loaded().aps) {
        if (names.size() < 4)
            names.push_back(a.ap_id);
    }
    const char *const functions[] = {"assign", "unassign", "poweron", "poweroff", "selftest"};

    for (int domain : domains) {
        (void)get_domain_state(domain);
        texts none({});
        texts some(names);
        list_and_print(domain, none, 0);
        list_and_print(domain, none, LIST_FLAG_ALL);
        list_and_print(domain, some, LIST_FLAG_ALL);
        board_policy(domain, some);
        char *errstring = nullptr;
        rconfig_test(domain, 1, some.count(), some.data(), nullptr, &message, &errstring, 0);
        drop_detail(&errstring);
        rconfig_help(domain, 1, some.count(), some.data(), &message, nullptr, 0);
        if (!names.empty())
            (void)rconfig_ap_id_cmp(domain, 1, names.front().c_str(), names.back().c_str());
        // One ap_id per request, so that a request is not refused for another's sake: every
        // state command in turn, starting where the input says, then one function.
        for (std::size_t i = 0; i < names.size(); i++) {
            texts one({names[i]});
            for (std::size_t k = 0; k < 6; k++) {
                int state_cmd = 1 + static_cast<int>((size + i + k) % 6);
                rconfig_change_state(domain, state_cmd, 1, 1, one.data(), nullptr, &confirm,
                                     &message, &errstring, k % 2 ? FLAG_FORCE | FLAG_VERBOSE : 0, 0,
                                     0);
                drop_detail(&errstring);
            }
            rconfig_private_func(domain, functions[(size + i) % 5], 1, 1, one.data(), nullptr,
                                 &confirm, &message, &errstring, 0);
            drop_detail(&errstring);
        }
    }
    FUZZ_CHECK(tolvane_sim_board_lists_outstanding() == 0);
    // Whatever the changes wrote back loads again, and is what the last change left loaded.
    const std::string written = read_file(path);
    FUZZ_CHECK(sim::loaded_file().text.view() == written);
    FUZZ_CHECK(tolvane_sim_load_platform(path.c_str()) == 0);
    return 0;
}
