// SPDX-License-Identifier: Apache-2.0
// Unit tests of the audit record: the escaping of a value, the limits of a record, the facts
// that only some records hold, the journal's fields, the level, and the login's user id.
#include "audit.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../journal_protocol.h"

namespace audit_test {

namespace {

// A record keeps printable ASCII only.
TEST(AuditEscape, EveryValueStaysOnOneLine) {
    const escape_policy record = escape_policy::record;
    struct {
        std::string text;
        bool quote;
        escape_policy policy;
        std::string out;
    } cases[] = {
        {"SB2", true, record, "SB2"},
        {"a\nb\tc\rd", true, record, "a\\x0ab\\x09c\\x0dd"},
        {std::string("nul\0del\x7f", 8), true, record, "nul\\x00del\\x7f"},
        {"\x1b[1m", true, record, "\\x1b[1m"},
        {"q\"b\\", true, record, "q\\\"b\\\\"},
        // Non-ASCII blanks, separators and format characters, as every byte beyond ASCII.
        {"a\xc2\xa0"
         "b\xe3\x80\x80"
         "c",
         true, record, "a\\xc2\\xa0b\\xe3\\x80\\x80c"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xae"
         "c",
         true, record, "a\\xe2\\x80\\xa8b\\xe2\\x80\\xaec"},
        {"\xc3\xa4", true, record, "\\xc3\\xa4"},
        {"\xff"
         "a",
         true, record, "\\xffa"},
        // In a list, NUL separates the items and a comma inside one is escaped.
        {std::string("SB6,SB8\0SB9", 11), true, escape_policy::record_list, "SB6\\x2cSB8,SB9"},
        {"SB6,SB8", true, record, "SB6,SB8"},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_FALSE(audit_escape(out, c.text, 256, c.quote, c.policy));
        EXPECT_EQ(out, c.out) << c.text;
    }
}

// A cut never splits an escape or a character, and says so with "...".
TEST(AuditEscape, CutAtTheLimitBeforeWhatDoesNotFit) {
    struct {
        std::string text;
        std::string out;
    } cases[] = {
        {std::string(256, 'a'), std::string(256, 'a')},
        {std::string(257, 'a'), std::string(256, 'a') + "..."},
        {std::string(252, 'a') + "\n", std::string(252, 'a') + "\\x0a"},
        {std::string(253, 'a') + "\n", std::string(253, 'a') + "..."},
        {std::string(249, 'a') + "\xe2\x82", std::string(249, 'a') + "\\xe2..."},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(audit_escape(out, c.text, 256, true), c.out.ends_with("..."));
        EXPECT_EQ(out, c.out);
    }
}

// Owns the operand strings and the null-terminated pointer array that opts refers to. The pointers
// lead into this object's own members, so texts must not be changed or resized after construction,
// and a copy would still point into the original.
struct record_fixture {
    std::vector<std::string> texts;
    std::vector<char *> operands;
    cmd_options opts;
    audit_identity who{"root", 0, nullptr, "none"};

    explicit record_fixture(std::vector<std::string> ops) : texts(std::move(ops)) {
        for (std::string &t : texts)
            operands.push_back(t.data());
        operands.push_back(nullptr);
        opts.action = ACTION_CHANGE_STATE;
        opts.state_cmd = STATE_CONNECT;
        opts.domain_text = "eng";
        opts.operand_count = static_cast<int>(texts.size());
        opts.operands = operands.data();
    }
};

TEST(AuditRecord, PairsInTheirOrderWithOptionalOnesOnlyWhenGiven) {
    domainId = 3;
    record_fixture f({"SB2", "SB3"});
    EXPECT_EQ(audit_record(AUDIT_REQUEST, &f.opts, CONFIRM_INTERACTIVE, f.who, nullptr, nullptr),
              "event=request user=root uid=0 tty=none domain=eng domain_id=3 "
              "action=change-state command=connect flags=none ap_ids=SB2,SB3");

    f.opts.state_cmd = STATE_DISCONNECT;
    f.opts.hw_options = const_cast<char *>("unassign now");
    f.opts.flags = FLAG_FORCE | FLAG_VERBOSE;
    f.who.sudo_user = "";
    audit_outcome outcome{true, 5, "no such attachment point", true, 5};
    EXPECT_EQ(audit_record(AUDIT_RESULT, &f.opts, CONFIRM_NO, f.who, nullptr, &outcome),
              "event=result user=root uid=0 sudo_user=\"\" tty=none domain=eng domain_id=3 "
              "action=change-state command=disconnect+unassign options=\"unassign now\" "
              "flags=force,no ap_ids=SB2,SB3 status=5 status_text=\"no such attachment point\" "
              "exit=5");

    // A change record: the ap_ids of its request and the call, its status and no exit.
    char *carried[] = {f.operands[1]};
    audit_call call{"disconnect", 1, carried};
    audit_outcome changed{true, 0, "success", false, 0};
    EXPECT_EQ(audit_record(AUDIT_CHANGE, &f.opts, CONFIRM_NO, f.who, &call, &changed),
              "event=change user=root uid=0 sudo_user=\"\" tty=none domain=eng domain_id=3 "
              "action=change-state command=disconnect+unassign options=\"unassign now\" "
              "flags=force,no ap_ids=SB3 call=disconnect status=0 status_text=success");

    // A result without a status: the domain-state gate checks none.
    audit_outcome gated{false, 0, nullptr, true, 38};
    EXPECT_TRUE(audit_record(AUDIT_RESULT, &f.opts, CONFIRM_NO, f.who, nullptr, &gated)
                    .ends_with(" flags=force,no ap_ids=SB2,SB3 exit=38"));
}

// Where every value is long, the longest give way until the record fits, and none is lost.
TEST(AuditRecord, WholeRecordStaysWithinItsLimit) {
    domainId = 3;
    const std::string long_text(400, 'v');
    record_fixture f({long_text, long_text});
    f.opts.action = ACTION_PRIVATE_FUNC;
    f.opts.hw_function = const_cast<char *>(long_text.c_str());
    f.opts.hw_options = const_cast<char *>(long_text.c_str());
    f.opts.domain_text = long_text.c_str();
    f.who = {long_text.c_str(), 4294967294UL, long_text.c_str(), long_text.c_str()};
    audit_outcome outcome{true, -1, long_text.c_str(), true, 70};
    std::string record = audit_record(AUDIT_RESULT, &f.opts, CONFIRM_YES, f.who, nullptr, &outcome);
    EXPECT_LE(record.size(), AUDIT_RECORD_MAX);
    EXPECT_GT(record.size(), AUDIT_RECORD_MAX - 64);
    EXPECT_TRUE(record.starts_with("event=result user=vvv")) << record;
    EXPECT_TRUE(record.ends_with(" exit=70")) << record;
    // Each of the eight long values is cut.
    int cuts = 0;
    for (size_t at = record.find("..."); at != std::string::npos; at = record.find("...", at + 3))
        cuts++;
    EXPECT_EQ(cuts, 8) << record;
    size_t at = 0;
    for (const char *key :
         {"user=", " uid=4294967294 ", " sudo_user=", " tty=", " domain=", " domain_id=3 ",
          " action=hardware-function ", " command=", " options=", " flags=yes ",
          " ap_ids=", " status=-1 ", " status_text=", " exit=70"}) {
        size_t next = record.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << " in " << record;
        at = next;
    }
}

// The facts that only some runs have, each in its place: the login's user id after the uid,
// -T and -r after the flags of a request and of the request that carries them, the boards
// the blacklist left out after the ap_ids, the answer before the status, then the domain's
// state and the signal that ended the run with the request it interrupted.
TEST(AuditRecord, FactsOfSomeRunsInTheirPlaces) {
    domainId = 3;
    record_fixture f({"SB2", "SB5"});
    f.opts.timeout_given = 1;
    f.opts.timeout = 30;
    f.opts.retries_given = 1;
    f.opts.retry_count = 2;
    f.who.has_login_uid = true;
    f.who.login_uid = 1000;
    const std::string head =
        "user=root uid=0 login_uid=1000 tty=none domain=eng domain_id=3 action=change-state "
        "command=connect flags=none";
    char *carried[] = {f.operands[0]};
    audit_call assign{"assign", 1, carried};
    audit_call connect{"connect", 1, carried, true};
    audit_outcome declined{true, 1, "not confirmed", false, 0};
    declined.answered_no = true;
    audit_outcome dropped{true, 0, "success", true, 0};
    dropped.dropped = std::string_view("SB5\0S,B6", 8);
    audit_outcome gated{false, 0, nullptr, true, 38};
    gated.has_domain_state = true;
    gated.domain_state = 18;
    audit_outcome signalled{false, 0, nullptr, true, 143};
    signalled.signal = SIGTERM;
    signalled.interrupted = "connect";
    audit_outcome quit{false, 0, nullptr, true, 131};
    quit.signal = SIGQUIT;
    struct {
        const char *name;
        audit_event event;
        const audit_call *call;
        const audit_outcome *outcome;
        std::string tail;  // after flags=none
    } rows[] = {
        {"request", AUDIT_REQUEST, nullptr, nullptr, " timeout=30 retries=2 ap_ids=SB2,SB5"},
        {"the assign carries no -T", AUDIT_CHANGE, &assign, &declined,
         " ap_ids=SB2 call=assign answer=no status=1 status_text=\"not confirmed\""},
        {"the state change carries them", AUDIT_CHANGE, &connect, &declined,
         " timeout=30 retries=2 ap_ids=SB2 call=connect answer=no status=1 "
         "status_text=\"not confirmed\""},
        {"dropped", AUDIT_RESULT, nullptr, &dropped,
         " ap_ids=SB2,SB5 dropped=SB5,S\\x2cB6 status=0 status_text=success exit=0"},
        {"gate", AUDIT_RESULT, nullptr, &gated, " ap_ids=SB2,SB5 domain_state=18 exit=38"},
        {"signal", AUDIT_RESULT, nullptr, &signalled,
         " ap_ids=SB2,SB5 signal=SIGTERM interrupted=connect exit=143"},
        {"signal between requests", AUDIT_RESULT, nullptr, &quit,
         " ap_ids=SB2,SB5 signal=SIGQUIT exit=131"},
    };
    const char *const events[] = {"request", "change", "refused", "result"};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(audit_record(r.event, &f.opts, CONFIRM_INTERACTIVE, f.who, r.call, r.outcome),
                  std::string("event=") + events[r.event] + " " + head + r.tail);
    }
}

// The level of each ending: notice for what went as asked and for a declined question,
// warning for a refused permission, err for a failure and for a run a signal ended.
TEST(AuditEntry, LevelOfEachEnding) {
    record_fixture f({"SB2"});
    auto outcome = [](int status, int exit_status, bool has_exit) {
        return audit_outcome{true, status, "text", has_exit, exit_status};
    };
    audit_outcome ok = outcome(0, 0, true), failed = outcome(9, 9, true);
    audit_outcome declined = outcome(1, 1, true), refusal = outcome(4, 4, true);
    declined.answered_no = declined.ended_by_no = true;
    refusal.ended_by_refusal = true;
    audit_outcome no_then_failure = outcome(5, 5, true);
    no_then_failure.answered_no = true;  // a no earlier, and another request failed after
    audit_outcome change_failed = outcome(9, 0, false), change_declined = outcome(1, 0, false);
    change_declined.answered_no = change_declined.ended_by_no = true;
    audit_outcome signalled{false, 0, nullptr, true, 130};
    signalled.signal = SIGINT;
    struct {
        audit_event event;
        const audit_outcome *outcome;
        int level;
    } rows[] = {
        {AUDIT_REQUEST, nullptr, LOG_NOTICE},
        {AUDIT_REFUSED, nullptr, LOG_WARNING},
        {AUDIT_RESULT, &ok, LOG_NOTICE},
        {AUDIT_RESULT, &failed, LOG_ERR},
        {AUDIT_RESULT, &declined, LOG_NOTICE},
        {AUDIT_RESULT, &refusal, LOG_WARNING},
        {AUDIT_RESULT, &no_then_failure, LOG_ERR},
        {AUDIT_CHANGE, &change_failed, LOG_ERR},
        {AUDIT_CHANGE, &change_declined, LOG_NOTICE},
        {AUDIT_RESULT, &signalled, LOG_ERR},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.event << " " << r.level);
        EXPECT_EQ(audit_entry(r.event, &f.opts, CONFIRM_YES, f.who, nullptr, r.outcome).level,
                  r.level);
    }
}

// The journal's fields say what the line says, a field for each key in the line's order:
// the values as in the line without quotes, and each board named on its own, unescaped
// and whole, as typed. Each kind of record has an id of its own, the same for every record
// of that kind.
TEST(AuditEntry, JournalFieldsForEachKey) {
    domainId = 3;
    record_fixture f({"SB2", "S,B\n3", "SB\xc3\xa4"});
    f.opts.hw_options = const_cast<char *>("mode fast");
    audit_outcome outcome{true, 5, "no such attachment point", true, 5};
    outcome.dropped = "SB5";
    log_entry e = audit_entry(AUDIT_RESULT, &f.opts, CONFIRM_YES, f.who, nullptr, &outcome);
    EXPECT_EQ(e.message,
              audit_record(AUDIT_RESULT, &f.opts, CONFIRM_YES, f.who, nullptr, &outcome));
    journal_fields fields;
    for (const log_field &field : e.fields)
        fields.emplace_back(field.name, field.value);
    const journal_fields want = {
        {"TOLVANE_EVENT", "result"},
        {"TOLVANE_USER", "root"},
        {"TOLVANE_UID", "0"},
        {"TOLVANE_TTY", "none"},
        {"TOLVANE_DOMAIN", "eng"},
        {"TOLVANE_DOMAIN_ID", "3"},
        {"TOLVANE_ACTION", "change-state"},
        {"TOLVANE_COMMAND", "connect"},
        {"TOLVANE_OPTIONS", "mode fast"},
        {"TOLVANE_FLAGS", "yes"},
        {"TOLVANE_AP_ID", "SB2"},
        {"TOLVANE_AP_ID", "S,B\n3"},
        {"TOLVANE_AP_ID", "SB\xc3\xa4"},
        {"TOLVANE_DROPPED", "SB5"},
        {"TOLVANE_STATUS", "5"},
        {"TOLVANE_STATUS_TEXT", "no such attachment point"},
        {"TOLVANE_EXIT", "5"},
    };
    EXPECT_EQ(fields, want);

    std::set<std::string> ids;
    for (audit_event event : {AUDIT_REQUEST, AUDIT_CHANGE, AUDIT_REFUSED, AUDIT_RESULT}) {
        std::string id =
            audit_entry(event, &f.opts, CONFIRM_NO, f.who, nullptr, nullptr).message_id;
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_STREQ(
        e.message_id,
        audit_entry(AUDIT_RESULT, &f.opts, CONFIRM_NO, f.who, nullptr, nullptr).message_id);
}

// A long board name is cut in the journal too, before a character that does not fit; the
// boards past the journal's limit for them are counted, not sent.
TEST(AuditEntry, JournalKeepsItsBoardsWithinTheirLimit) {
    std::string long_name = std::string(255, 'a') + "\xc3\xa4" + "tail";
    std::vector<std::string> names = {long_name};
    for (int i = 0; i < 200; i++)
        names.push_back(std::string(250, 'b') + std::to_string(i));
    record_fixture f(names);
    log_entry e = audit_entry(AUDIT_REQUEST, &f.opts, CONFIRM_NO, f.who, nullptr, nullptr);
    std::vector<std::string> boards;
    std::string left_out;
    size_t bytes = 0;
    for (const log_field &field : e.fields) {
        if (field.name == "TOLVANE_AP_ID") {
            boards.push_back(field.value);
            bytes += field.value.size();
        }
        if (field.name == "TOLVANE_AP_IDS_LEFT_OUT")
            left_out = field.value;
    }
    ASSERT_FALSE(boards.empty());
    EXPECT_EQ(boards[0], std::string(255, 'a') + "...");
    EXPECT_LE(bytes, AUDIT_JOURNAL_LISTS_MAX);
    EXPECT_GT(bytes, AUDIT_JOURNAL_LISTS_MAX - 260);
    EXPECT_EQ(left_out, std::to_string(names.size() - boards.size()));
    EXPECT_LE(e.message.size(), AUDIT_RECORD_MAX);
}

// The user id of the login: a number the kernel keeps, not the unset (uid_t)-1.
TEST(LoginUid, ReadWhereTheKernelKeepsOne) {
    const std::string path = testing::TempDir() + "tolvane-loginuid";
    struct {
        const char *text;  // null: no file
        bool set;
        unsigned long uid;
    } rows[] = {
        {"1000", true, 1000}, {"0\n", true, 0}, {"4294967295", false, 0}, {"", false, 0},
        {"12ab", false, 0},   {"-1", false, 0}, {" 7", false, 0},         {nullptr, false, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text != nullptr ? r.text : "no file");
        std::remove(path.c_str());
        if (r.text != nullptr)
            std::ofstream(path) << r.text;
        unsigned long uid = 99;
        EXPECT_EQ(read_login_uid(path.c_str(), &uid), r.set);
        EXPECT_EQ(uid, r.set ? r.uid : 99);
    }
    std::remove(path.c_str());
}

}  // namespace

}  // namespace audit_test
