// SPDX-License-Identifier: Apache-2.0
// Tests of the simulated platform's state changes and hardware functions, and their write-back.
#include <ctime>

#include "sim_fixture.h"

namespace sim_change_test {

namespace {

// Drives state changes, hardware functions, tests and help against a scratch platform file, and
// checks four outcomes of a call: its status, its detail text, what the callbacks received and
// what the file holds afterwards. change() and function() share one confirm routine, one message
// routine and one errstring, while field() and read_platform() look at the file itself. The file
// and the log last for a whole test, so rows of a table see what earlier rows left behind unless
// the loop writes the platform or clears the log again. detail() hands over the text of the last
// call and releases it, so it belongs between a call that may fail and the next one.
class SimChange : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        // This has to follow the base SetUp, which creates the scratch directory that path()
        // points into. write_platform() also resets the simulator, so the next call works from
        // this text.
        write_platform(small_platform);
    }

    // A key of an attachment point as the platform file now holds it.
    nlohmann::json field(const std::string &ap_id, const std::string &key) {
        // The file is parsed afresh on each call, so a test sees what was written back and not
        // what the simulator holds in memory.
        auto doc = nlohmann::json::parse(read_platform());
        for (const auto &ap : doc["attachment_points"]) {
            // The match is exact, unlike the operands of a request, so callers spell the ap_id as
            // the file does ("sb0::mem", not "SB0::mem"). A key that is absent and a key that is
            // null both come back as null.
            if (ap["ap_id"] == ap_id)
                return ap.value(key, nlohmann::json());
        }
        // A text instead of null, so that a mistyped ap_id cannot satisfy a row that expects a key
        // to be null.
        return "no such record";
    }

    // Requests a state change in domain 3. The commands are 1 insert, 2 remove, 3 connect, 4
    // disconnect, 5 configure and 6 unconfigure; in flags, 1 forces and 2 asks for a message per
    // change.
    int change(int cmd, std::initializer_list<const char *> ops, int flags = 0) {
        // The vector owns the writable copies that v.v() points to, so it must live until the call
        // returns.
        text_vec v(ops);
        return rconfig_change_state(3, cmd, 1, v.count(), v.v(), nullptr, &confirm, &message,
                                    &errstring, flags, 0, 0);
    }

    // The small platform with these faults (a JSON array).
    void json_doc_with_faults(const char *faults) {
        // Parsing and dumping changes the layout and key order of the text, so a test that
        // compares the file later must start from read_platform(), not from small_platform.
        auto doc = nlohmann::json::parse(small_platform);
        doc["faults"] = nlohmann::json::parse(faults);
        write_platform(doc.dump());
    }

    // Runs a hardware function in domain 3 with no flags. The name goes through as given, which
    // lets a test try an unknown one or one in the wrong case.
    int function(const char *fn, std::initializer_list<const char *> ops) {
        text_vec v(ops);
        return rconfig_private_func(3, fn, 0, v.count(), v.v(), nullptr, &confirm, &message,
                                    &errstring, 0);
    }
};

// Each row is a command on one start state with one of three outcomes: status 0 with new states,
// status 0 with null new states because there was nothing to do, or status 7 with a detail. For
// example, connect takes disconnected to connected, leaves connected alone and refuses empty.
TEST_F(SimChange, Transitions) {
    struct {
        int cmd;
        const char *r, *o;
        int status;
        const char *new_r, *new_o;
        const char *detail;  // of a refusal: the state, what the command needs, what to do
    } cases[] = {
        {1, "empty", "unconfigured", 0, "disconnected", "unconfigured", nullptr},
        {1, "disconnected", "unconfigured", 7, nullptr, nullptr,
         "X is disconnected; insert needs it empty (remove it first)"},
        {1, "connected", "configured", 7, nullptr, nullptr,
         "X is connected; insert needs it empty (disconnect and remove it first)"},
        {2, "disconnected", "unconfigured", 0, "empty", "unconfigured", nullptr},
        {2, "empty", "unconfigured", 0, nullptr, nullptr, nullptr},
        {2, "connected", "unconfigured", 7, nullptr, nullptr,
         "X is connected; remove needs it disconnected (disconnect it first)"},
        {3, "disconnected", "unconfigured", 0, "connected", "unconfigured", nullptr},
        {3, "connected", "configured", 0, nullptr, nullptr, nullptr},
        {3, "empty", "unconfigured", 7, nullptr, nullptr,
         "X is empty; connect needs it disconnected (insert it first)"},
        {4, "connected", "configured", 0, "disconnected", "unconfigured", nullptr},
        {4, "empty", "unconfigured", 7, nullptr, nullptr,
         "X is empty; disconnect needs it connected"},
        {5, "disconnected", "unconfigured", 0, "connected", "configured", nullptr},
        {5, "connected", "unconfigured", 0, "connected", "configured", nullptr},
        {5, "empty", "unconfigured", 7, nullptr, nullptr,
         "X is empty; configure needs it disconnected or connected (insert it first)"},
        {6, "connected", "configured", 0, "connected", "unconfigured", nullptr},
        {6, "connected", "unconfigured", 0, nullptr, nullptr, nullptr},
        // A receptacle state given as an int the platform has no word for.
        {6, "7", "configured", 7, nullptr, nullptr,
         "X is in receptacle state 7, which the platform does not know"},
    };
    for (const auto &c : cases) {
        // A state of digits is written as an int, any other as a word.
        std::string r_state = c.r[0] >= '0' && c.r[0] <= '9' ? c.r : '"' + std::string(c.r) + '"';
        // The status time of 5 lies far in the past, so a time at or after the start of the call
        // can only come from the change itself. The text is kept in a variable because the
        // unchanged case compares the file with it byte for byte.
        std::string file = std::string(R"({"version": 1, "domains": [{"id": 3}],
            "attachment_points": [{"ap_id": "X", "domain": 3, "status_time": 5, "r_state": )") +
                           r_state + R"(, "o_state": ")" + c.o + R"("}]})";
        write_platform(file);
        // Taken before the call and in whole seconds, so the new status time may equal it; hence
        // the comparison below is "not earlier" and not "later".
        std::time_t before = std::time(nullptr);
        SCOPED_TRACE(std::to_string(c.cmd) + " on " + c.r + "/" + c.o);
        // The operand is a lower case x while the record is X: the lookup ignores case, and the
        // details expected below use the record's spelling.
        EXPECT_EQ(change(c.cmd, {"x"}), c.status);
        if (c.new_r == nullptr) {
            EXPECT_EQ(read_platform(), file);  // failed or nothing to do: not rewritten
            EXPECT_EQ(detail(), c.detail == nullptr ? "(none)" : c.detail);
        } else {
            // Both states are compared because one command can move both: configure on
            // disconnected, unconfigured ends in connected, configured, and disconnect on
            // connected, configured ends in disconnected, unconfigured.
            EXPECT_EQ(field("X", "r_state"), c.new_r);
            EXPECT_EQ(field("X", "o_state"), c.new_o);
            EXPECT_GE(field("X", "status_time").get<long long>(), before);
        }
    }
}

// In each row the first operand could be changed and the second is refused. An unchanged file
// therefore shows that the checks of all operands come before the first change.
TEST_F(SimChange, ChecksEveryApIdBeforeChangingAny) {
    // Read once for all rows: none may change the file, so each starts from the same state.
    std::string file = read_platform();
    struct {
        int cmd;
        std::initializer_list<const char *> ops;
        int flags;
        int status;
        const char *detail;
    } cases[] = {
        {4, {"SB0", "SB9"}, 0, 5, "SB9"},
        {4, {"SB0", "SB3"}, 0, 5, "SB3 belongs to domain 5 (prod)"},
        {4, {"SB0", "c0"}, 0, 3, "c0: try again when it is idle, or force it with -f"},
        {6, {"SB0", "c0"}, 0, 3, "c0: try again when it is idle, or force it with -f"},
        {3, {"SB1", "IO6"}, 0, 7, "IO6 is empty; connect needs it disconnected (insert it first)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(change(c.cmd, c.ops, c.flags), c.status) << c.detail;
        EXPECT_EQ(detail(), c.detail);
        EXPECT_EQ(read_platform(), file);
    }
    // Disconnect and unconfigure normally ask first, so an empty log shows that the checks also
    // come before the question.
    EXPECT_TRUE(log.questions.empty());
}

// An operand outside the domain says whose it is, for a state change, a test and a hardware
// function alike; one that names no record, or for a function a record of the domain that is
// no board, stands alone. Nothing is asked or changed.
TEST_F(SimChange, OperandOutsideTheDomainSaysWhoseItIs) {
    // SB5::cpu0 has no domain key, so its owner can only be found through its board SB5. c0 is in
    // domain 3 but has no board_id, which makes it the record that a hardware function cannot act
    // on.
    write_platform(R"({"version": 1, "domains": [{"id": 3}, {"id": 5, "tag": "lab"}],
        "attachment_points": [
        {"ap_id": "SB2", "board_id": 2, "r_state": "disconnected"},
        {"ap_id": "SB5", "board_id": 5, "domain": 5, "r_state": "connected"},
        {"ap_id": "SB5::cpu0", "r_state": "connected"},
        {"ap_id": "c0", "domain": 3, "r_state": "connected"}]})");
    const std::string file = read_platform();
    const std::string free_sb2 = "SB2 belongs to no domain; assign it with -x assign SB2";
    struct {
        const char *call;  // "disconnect", "test", or a hardware function
        const char *op;
        std::string detail;
    } cases[] = {
        {"disconnect", "sb2", free_sb2},
        {"disconnect", "SB5", "SB5 belongs to domain 5 (lab)"},
        {"disconnect", "SB9", "SB9"},
        {"test", "SB2", free_sb2},
        {"test", "SB5::CPU0", "SB5::cpu0 belongs to domain 5 (lab)"},
        {"test", "SB9", "SB9"},
        {"poweron", "SB5::cpu0", "SB5::cpu0 belongs to domain 5 (lab)"},
        {"unassign", "SB9", "SB9"},
        {"poweroff", "c0", "c0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + c.op);
        const std::string call = c.call;
        // Only the test request uses this vector; change() and function() build their own from the
        // same operand.
        text_vec v{c.op};
        int st = 0;
        if (call == "disconnect")
            st = change(4, {c.op});
        else if (call == "test")
            st = rconfig_test(3, 1, v.count(), v.v(), nullptr, &message, &errstring, 0);
        else
            st = function(c.call, {c.op});
        // The three kinds of request share status 5 for an operand they cannot use, so only the
        // detail tells the cases apart.
        EXPECT_EQ(st, 5);
        EXPECT_EQ(detail(), c.detail);
    }
    EXPECT_EQ(read_platform(), file);
    EXPECT_TRUE(log.questions.empty());
    // A test that passes sends a message, so this also shows that no operand here got as far as
    // passing.
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(SimChange, ForceActsOnBusyAndVerboseReportsEachChange) {
    // Flags 1 and 2 together force and report. Without the force, busy c0 would stop the whole
    // request with status 3, as ChecksEveryApIdBeforeChangingAny shows.
    EXPECT_EQ(change(4, {"SB0", "c0", "SB1"}, 1 | 2), 0);
    EXPECT_EQ(field("c0", "r_state"), "disconnected");
    // Forcing gets past the busy mark but does not clear it.
    EXPECT_EQ(field("c0", "busy"), true);
    // One question covers the whole request and lists the operands as given: SB1 is in it though
    // it will not change, and SB0::cpu0 is not, though it will.
    EXPECT_EQ(log.questions, std::vector<std::string>{"disconnect SB0 c0 SB1"});
    // SB1 was disconnected already: no message for it. SB0's component follows its board.
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{"disconnect SB0: now disconnected, unconfigured\n",
                                        "disconnect SB0::cpu0: now disconnected, unconfigured\n",
                                        "disconnect c0: now disconnected, unconfigured\n"}));
}

// The refusal's detail names the ap_ids as the request gave them, and reads the same for a
// no and for nobody to ask.
TEST_F(SimChange, NoAnswerYesChangesNothing) {
    std::string file = read_platform();
    log.answer = 0;
    EXPECT_EQ(change(2, {"sb1"}), 1);
    EXPECT_EQ(log.questions, std::vector<std::string>{"remove sb1"});
    EXPECT_EQ(detail(), "sb1: answer yes at a terminal, or give -y");
    EXPECT_EQ(read_platform(), file);
    EXPECT_EQ(function("unassign", {"SB1", "io6"}), 1);
    EXPECT_EQ(detail(), "SB1, io6: answer yes at a terminal, or give -y");
    // From here on no call in this test can be confirmed, so the connect at the end succeeds only
    // because it never asks.
    confirm.routine = nullptr;  // nobody to ask counts as no
    EXPECT_EQ(change(4, {"SB0", "SB0::cpu0"}), 1);
    EXPECT_EQ(detail(), "SB0, SB0::cpu0: answer yes at a terminal, or give -y");
    EXPECT_EQ(read_platform(), file);
    // connect, configure and insert do not ask
    EXPECT_EQ(change(3, {"SB1"}), 0);
}

// A fault that only talks speaks for a request that goes ahead: after the yes of one that
// asks, never for one refused or stopped by its checks.
TEST_F(SimChange, TalkingFaultSpeaksOnlyWhenTheRequestGoesAhead) {
    // A fault with status 0 sends its messages but lets the call carry on, so the rows can expect
    // status 0 and the fault's text together.
    json_doc_with_faults(R"([
        {"call": "rconfig_change_state", "status": 0, "messages": ["change talks\n"]},
        {"call": "rconfig_private_func", "status": 0, "messages": ["function talks\n"]}])");
    using texts = std::vector<std::string>;
    // The rows share one platform file, so their order matters: the last connect works on SB0
    // because an earlier row disconnected it.
    struct {
        const char *what;
        int cmd;           // a state command, or 0 for poweroff
        const char *name;  // the one ap_id
        int answer;
        int status;
        texts questions;
        texts messages;
    } cases[] = {
        {"disconnect, no", 4, "SB0", 0, 1, {"disconnect SB0"}, {}},
        {"disconnect, yes", 4, "SB0", 1, 0, {"disconnect SB0"}, {"change talks\n"}},
        {"disconnect of an unknown ap_id", 4, "SB9", 1, 5, {}, {}},
        {"poweroff, no", 0, "SB1", 0, 1, {"poweroff SB1"}, {}},
        {"poweroff, yes", 0, "SB1", 1, 0, {"poweroff SB1"}, {"function talks\n"}},
        // SB1 is powered off by now and refuses a connect; SB0 was disconnected above.
        {"connect asks nothing", 3, "SB0", 0, 0, {}, {"change talks\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place, because confirm and message hold the address of this log; it clears
        // the texts of the previous row and sets the answer back to yes.
        log = callback_log{};
        log.answer = c.answer;
        // Neither call asks for verbose reports, so a message in the log can only be the fault's.
        int st = c.cmd == 0 ? function("poweroff", {c.name}) : change(c.cmd, {c.name});
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(log.questions, c.questions);
        EXPECT_EQ(log.messages, c.messages);
        // The text is not compared here; the call releases it so that the next row starts without
        // one.
        detail();
    }
}

// A board's components follow it: each command from the board's state that allows it, what
// the two components end in, and whether each changed (its status time with it).
TEST_F(SimChange, ComponentsFollowTheirBoard) {
    // What a component should end in. changed is false when it was already there or the command
    // leaves components alone, and then its status time must stay 5.
    struct state {
        const char *r, *o;
        bool changed;
    };
    // The two components start in opposite states, so a command that moves both shows up in one of
    // them only. Disconnect changes cpu0 and finds mem already disconnected; configure does the
    // reverse. Connect and insert touch neither.
    struct {
        int cmd;
        const char *board_r, *board_o;
        state cpu, mem;  // from connected/configured and disconnected/unconfigured
    } cases[] = {
        {4,
         "connected",
         "configured",
         {"disconnected", "unconfigured", true},
         {"disconnected", "unconfigured", false}},
        {2,
         "disconnected",
         "unconfigured",
         {"disconnected", "unconfigured", true},
         {"disconnected", "unconfigured", false}},
        {6,
         "connected",
         "configured",
         {"connected", "unconfigured", true},
         {"disconnected", "unconfigured", false}},
        {5,
         "disconnected",
         "unconfigured",
         {"connected", "configured", false},
         {"connected", "configured", true}},
        {3,
         "disconnected",
         "unconfigured",
         {"connected", "configured", false},
         {"disconnected", "unconfigured", false}},
        {1,
         "empty",
         "unconfigured",
         {"connected", "configured", false},
         {"disconnected", "unconfigured", false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("state command " + std::to_string(c.cmd));
        // SB00::cpu0 belongs to another board whose name begins alike: it never follows SB0.
        write_platform(std::string(R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
            {"ap_id": "SB0", "board_id": 0, "domain": 3, "r_state": ")") +
                       c.board_r + R"(", "o_state": ")" + c.board_o + R"(", "status_time": 5},
            {"ap_id": "SB0::cpu0", "r_state": "connected", "o_state": "configured",
             "status_time": 5},
            {"ap_id": "sb0::mem", "r_state": "disconnected", "o_state": "unconfigured",
             "status_time": 5},
            {"ap_id": "SB00", "board_id": 9, "domain": 3, "r_state": "connected",
             "o_state": "configured"},
            {"ap_id": "SB00::cpu0", "r_state": "connected", "o_state": "configured",
             "status_time": 5}]})");
        std::time_t before = std::time(nullptr);
        // The flag 2 asks for the reports compared below. Remove, disconnect and unconfigure are
        // confirmed by the log's default answer of 1.
        EXPECT_EQ(change(c.cmd, {"sb0"}, 2), 0);
        std::vector<std::string> reported;
        // The components are visited in file order, so reported is built in the order the messages
        // must arrive. The spelling sb0::mem checks that a component finds its board SB0 whatever
        // the case.
        for (const std::pair<const char *, state> &x :
             {std::pair{"SB0::cpu0", c.cpu}, std::pair{"sb0::mem", c.mem}}) {
            SCOPED_TRACE(x.first);
            EXPECT_EQ(field(x.first, "r_state"), x.second.r);
            EXPECT_EQ(field(x.first, "o_state"), x.second.o);
            long long t = field(x.first, "status_time").get<long long>();
            // Only a component whose state moved gets a new status time and a message, so both
            // expectations hang on the same flag.
            if (x.second.changed) {
                EXPECT_GE(t, before);
                reported.push_back(std::string(x.first) + ": now " + x.second.r + ", " +
                                   x.second.o + "\n");
            } else {
                EXPECT_EQ(t, 5);
            }
        }
        EXPECT_EQ(field("SB00::cpu0", "r_state"), "connected");
        EXPECT_EQ(field("SB00::cpu0", "status_time"), 5);
        // Verbose: one message per changed ap_id, the board's first, then its components'.
        ASSERT_FALSE(log.messages.empty());
        // The board's name must follow the first space, directly after the command word. In
        // "disconnect SB0: now disconnected, unconfigured" both searches give 10.
        EXPECT_EQ(log.messages[0].find(" SB0: now "), log.messages[0].find(' '));
        std::vector<std::string> tails;
        // Starts at 1 to pass over the board's own message, then cuts the command word, so
        // "disconnect SB0::cpu0: now ..." becomes "SB0::cpu0: now ..." and one expected text
        // serves each command.
        for (size_t i = 1; i < log.messages.size(); i++)
            tails.push_back(log.messages[i].substr(log.messages[i].find(' ') + 1));
        EXPECT_EQ(tails, reported);
        // The log outlives the row, and the next row reads its first message as the board's.
        log.messages.clear();
    }
}

// A busy component refuses its board's remove, disconnect and unconfigure as a busy board
// does, naming itself, before anything is asked; -f lets them through, and the commands that
// do not take a board away pass.
TEST_F(SimChange, BusyComponentHoldsItsBoard) {
    // One component is marked busy with true and the other with 1; both must count as busy. SB1 is
    // disconnected because remove needs that state.
    const std::string file = R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB0", "board_id": 0, "domain": 3, "r_state": "connected",
         "o_state": "configured"},
        {"ap_id": "SB0::cpu0", "busy": true, "r_state": "connected", "o_state": "configured"},
        {"ap_id": "SB1", "board_id": 1, "domain": 3, "r_state": "disconnected"},
        {"ap_id": "SB1::cpu0", "busy": 1, "r_state": "disconnected"}]})";
    struct {
        int cmd;
        const char *board;
        const char *detail;
    } refused[] = {
        {4, "SB0", "SB0::cpu0: try again when it is idle, or force it with -f"},
        {6, "SB0", "SB0::cpu0: try again when it is idle, or force it with -f"},
        {2, "SB1", "SB1::cpu0: try again when it is idle, or force it with -f"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.detail);
        // Written again for each row, since the forced call at the end of a row changes the file.
        write_platform(file);
        EXPECT_EQ(change(c.cmd, {c.board}), 3);
        EXPECT_EQ(detail(), c.detail);
        EXPECT_EQ(read_platform(), file);
        EXPECT_TRUE(log.questions.empty());
        EXPECT_EQ(change(c.cmd, {c.board}, 1), 0);  // forced
        // Force overrides the busy check only; the question is still asked.
        EXPECT_EQ(log.questions.size(), 1u);
        log.questions.clear();
    }
    write_platform(file);
    EXPECT_EQ(change(4, {"SB0"}, 1), 0);
    EXPECT_EQ(field("SB0::cpu0", "r_state"), "disconnected");
    EXPECT_EQ(field("SB0::cpu0", "busy"), true);  // forced, it stays busy
    // No force is given: configuring SB1 passes although its component is busy, and the component
    // follows it.
    EXPECT_EQ(change(5, {"SB1"}), 0);
    EXPECT_EQ(field("SB1::cpu0", "o_state"), "configured");
}

TEST_F(SimChange, WriteBackKeepsTheRestOfTheFile) {
    EXPECT_EQ(change(5, {"SB1"}), 0);
    tolvane_sim_reset();  // as a new process would see it
    list_data *recs = nullptr;
    int n = 0;
    text_vec v{"SB1"};
    // The list request reads the file after the reset, so the states below must have come through
    // the write-back and not from memory.
    ASSERT_EQ(rconfig_list_ext(3, 1, 1, v.v(), &recs, &n, nullptr, nullptr, &errstring, 0), 0);
    ASSERT_EQ(n, 1);
    // Configure took SB1 from disconnected to connected and configured, which the list reports as
    // the numbers 3 and 5.
    EXPECT_EQ(recs[0].r_state, 3);
    EXPECT_EQ(recs[0].o_state, 5);
    // The list request allocates the records as one block, and the caller frees it.
    std::free(recs);
    auto doc = nlohmann::json::parse(read_platform());
    // The small platform has nine records; a change to one must write all of them back, along with
    // keys it does not use, such as the permitted mark and the class checked below.
    EXPECT_EQ(doc["attachment_points"].size(), 9u);
    EXPECT_EQ(doc["domains"][1]["permitted"], false);
    EXPECT_EQ(field("SB1", "class"), "sbd");
}

// The rows run in order on one file and build on each other. SB1 is unassigned, then powered off
// and on while it belongs to no domain, and the unknown function must leave it "on"; the last row
// relies on the first having put SB2 in domain 3.
TEST_F(SimChange, BoardFunctions) {
    struct {
        const char *fn;
        std::initializer_list<const char *> ops;
        int status;
        const char *detail;
        const char *ap_id;
        const char *key;
        nlohmann::json value;
    } cases[] = {
        {"assign", {"sb2"}, 0, nullptr, "SB2", "domain", 3},
        {"assign", {"SB0"}, 0, nullptr, "SB0", "domain", 3},
        {"assign",
         {"SB3"},
         7,
         "SB3 is assigned to domain 5; unassign it there first",
         "SB3",
         "domain",
         5},
        {"assign",
         {"SB4"},
         13,
         "SB4 is blacklisted; it cannot be assigned until it is taken off the blacklist",
         "SB4",
         "domain",
         nullptr},
        {"assign", {"c0"}, 5, "c0", "c0", "domain", 3},  // no board: the name alone
        {"unassign", {"SB0"}, 3, "SB0 is connected; disconnect it first", "SB0", "domain", 3},
        {"unassign",
         {"SB3"},
         7,
         "SB3 is assigned to domain 5; only that domain can unassign it",
         "SB3",
         "domain",
         5},
        {"unassign", {"SB1"}, 0, nullptr, "SB1", "domain", nullptr},
        {"poweroff", {"SB0"}, 3, "SB0 is connected; disconnect it first", "SB0", "power", nullptr},
        {"poweroff",
         {"SB3"},
         7,
         "SB3 is assigned to domain 5; only that domain can power it off",
         "SB3",
         "power",
         nullptr},
        {"poweroff", {"SB1"}, 0, nullptr, "SB1", "power", "off"},
        {"poweron",
         {"SB3"},
         7,
         "SB3 is assigned to domain 5; only that domain can power it on",
         "SB3",
         "power",
         nullptr},
        {"poweron", {"SB1"}, 0, nullptr, "SB1", "power", "on"},
        {"reboot",
         {"SB1"},
         2,
         "hardware function \"reboot\" is unknown; the functions are assign, unassign, poweron "
         "and poweroff",
         "SB1",
         "power",
         "on"},
        {"Assign",
         {"SB2"},
         2,
         "hardware function \"Assign\" is unknown; the functions are assign, unassign, poweron "
         "and poweroff",
         "SB2",
         "domain",
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fn) + " " + *c.ops.begin());
        EXPECT_EQ(function(c.fn, c.ops), c.status);
        EXPECT_EQ(detail(), c.detail == nullptr ? "(none)" : c.detail);
        // Checked after refusals too, to show the value did not move. An expected null fits a key
        // that is absent as well as one set to null, such as SB1's domain after unassign.
        EXPECT_EQ(field(c.ap_id, c.key), c.value);
    }
    // Of the functions, only unassign and poweroff ask, and only once their checks have passed:
    // the refused requests for SB0 and SB3 left no question.
    EXPECT_EQ(log.questions, (std::vector<std::string>{"unassign SB1", "poweroff SB1"}));
}

TEST_F(SimChange, AssignedBoardJoinsTheDomainWithItsComponents) {
    write_platform(R"({"version": 1, "domains": [{"id": 3}], "attachment_points": [
        {"ap_id": "SB2", "board_id": 2}, {"ap_id": "SB2::cpu0"}]})");
    EXPECT_EQ(function("assign", {"SB2"}), 0);
    list_data *recs = nullptr;
    int n = 0;
    // Flag 4 also lists components. SB2::cpu0 has no domain of its own, so a count of 2 means it
    // joined through its board.
    ASSERT_EQ(rconfig_list_ext(3, 1, 0, nullptr, &recs, &n, nullptr, nullptr, &errstring, 4), 0);
    EXPECT_EQ(n, 2);
    std::free(recs);
}

TEST_F(SimChange, TestReportsFailedConditionsAndPasses) {
    // SB0 would pass, but one failed condition decides the status for the request, and the detail
    // names only the board that failed.
    text_vec bad{"SB0", "IO6"};
    EXPECT_EQ(rconfig_test(3, 1, bad.count(), bad.v(), nullptr, &message, &errstring, 0), 9);
    EXPECT_EQ(detail(), "IO6");
    text_vec unknown{"SB7"};
    EXPECT_EQ(rconfig_test(3, 1, 1, unknown.v(), nullptr, &message, &errstring, 0), 5);
    EXPECT_EQ(detail(), "SB7");
    // Neither failed request may report a pass, not even for SB0, whose condition is ok.
    EXPECT_TRUE(log.messages.empty());
    text_vec good{"sb0", "SB1"};
    EXPECT_EQ(rconfig_test(3, 1, 2, good.v(), nullptr, &message, &errstring, 0), 0);
    // Passes are reported without the verbose flag and in the record's spelling, SB0 for the
    // operand sb0. SB1 has no condition in the file and passes as well.
    EXPECT_EQ(log.messages, (std::vector<std::string>{"SB0: test passed\n", "SB1: test passed\n"}));
}

TEST_F(SimChange, HelpNamesTheFunctions) {
    EXPECT_EQ(rconfig_help(3, 1, 0, nullptr, &message, nullptr, 0), 0);
    // The whole help must arrive as one message; the assertion stops the test here, before the
    // loop would index an empty log.
    ASSERT_EQ(log.messages.size(), 1u);
    for (const char *word : {"assign", "unassign", "poweron", "poweroff", "-f", "-v"}) {
        EXPECT_NE(log.messages[0].find(word), std::string::npos) << word;
    }
}

}  // namespace

}  // namespace sim_change_test
