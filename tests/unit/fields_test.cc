// SPDX-License-Identifier: Apache-2.0
// Unit tests of the field table: printing, comparing, filter values and lookup.
#include "fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "time_catalog.h"

namespace fields_test {

namespace {

// A record's status_time is 32 bits wide, so these two are also the earliest and latest times it
// can hold, in 1901 and 2038.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The record is value-initialized, so text fields start empty. Tests that copy characters in
// without a NUL rely on the zeros behind them.
std::unique_ptr<list_data> new_record() {
    return std::make_unique<list_data>();
}

// Prints through routine into a buffer of exactly longest+1 bytes (the routine's promise),
// with a guard byte after it that must stay untouched.
std::string print_with(print_routine routine, list_data *rec, int width, int longest) {
    // Room for the longer of width and text, then the NUL, then the guard. Width 14 with a longest
    // text of 12 makes 16 bytes: 14 characters, the NUL at index 14 and the guard at index 15.
    std::vector<char> buf(static_cast<std::size_t>(std::max(width, longest)) + 2, '\x7f');
    routine(rec, width, buf.data());
    EXPECT_EQ(buf.back(), '\x7f') << "wrote past the promised size";
    EXPECT_NE(std::memchr(buf.data(), '\0', buf.size() - 1), nullptr) << "no terminating NUL";
    return std::string(buf.data());
}

// Comparison routines are held to the sign of their result, not its size, so results pass through
// here before they are checked against -1, 0 or 1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

std::string pad(std::string s, std::size_t width) {
    // Text longer than the width is returned whole. The test also keeps the unsigned subtraction
    // below from wrapping to a huge count.
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    }
    return s;
}

const list_field &row(const char *name) {
    const list_field *f = find_field(name);
    EXPECT_NE(f, nullptr) << name;
    return *f;
}

struct state_case {
    const char *field;
    // A pointer to member lets one table set different state fields, while the field name selects
    // the row whose print routine is run.
    int32_t list_data::*member;
    int32_t value;
    const char *expected;  // before padding to the row's width
};

TEST(PrintState, WordsAndUnknownValues) {
    const state_case cases[] = {
        {"r_state", &list_data::r_state, 0, "???"},
        {"r_state", &list_data::r_state, 1, "empty"},
        {"r_state", &list_data::r_state, 2, "disconnected"},
        {"r_state", &list_data::r_state, 3, "connected"},
        {"r_state", &list_data::r_state, 4, "???"},
        {"r_state", &list_data::r_state, kMin, "???"},
        {"o_state", &list_data::o_state, 3, "???"},
        {"o_state", &list_data::o_state, 4, "unconfigured"},
        {"o_state", &list_data::o_state, 5, "configured"},
        {"o_state", &list_data::o_state, 6, "???"},
        {"o_state", &list_data::o_state, kMax, "???"},
        {"condition", &list_data::condition, -1, "???"},
        {"condition", &list_data::condition, 0, "unknown"},
        {"condition", &list_data::condition, 1, "ok"},
        {"condition", &list_data::condition, 2, "failing"},
        {"condition", &list_data::condition, 3, "failed"},
        {"condition", &list_data::condition, 4, "unusable"},
        {"condition", &list_data::condition, 5, "???"},
        {"busy", &list_data::busy, 7, "y"},
        {"busy", &list_data::busy, -1, "y"},
        {"busy", &list_data::busy, 0, "n"},
    };
    for (const state_case &c : cases) {
        auto rec = new_record();
        (*rec).*c.member = c.value;
        const list_field &f = row(c.field);
        // The row's width is also passed as the longest text, so the guard byte shows that none of
        // these words outgrows its column.
        EXPECT_EQ(print_with(f.print, rec.get(), f.width, f.width),
                  pad(c.expected, static_cast<std::size_t>(f.width)))
            << c.field << " " << c.value;
    }
}

// A state word is written whole even at width 0, so "disconnected" takes 12 characters there. Busy
// gives way instead: at width 0 its letter is dropped and the text is empty.
TEST(PrintState, WidthIsAMinimumExceptForBusy) {
    auto rec = new_record();
    rec->r_state = 2;
    rec->busy = 1;
    EXPECT_EQ(print_with(print_r_state, rec.get(), 0, 12), "disconnected");
    EXPECT_EQ(print_with(print_r_state, rec.get(), 14, 12), "disconnected  ");
    EXPECT_EQ(print_with(print_busy, rec.get(), 8, 0), "y       ");
    EXPECT_EQ(print_with(print_busy, rec.get(), 1, 0), "y");
    EXPECT_EQ(print_with(print_busy, rec.get(), 0, 0), "");
    EXPECT_EQ(print_with(print_null, rec.get(), 0, 0), "");
    EXPECT_EQ(print_with(print_null, rec.get(), 3, 0), "   ");
}

// A text field filled to capacity with no NUL, followed by bytes that must not show.
struct full_field_case {
    const char *field;
    // Counted in bytes from the start of list_data, so that one helper can fill fields of
    // different sizes.
    std::size_t offset;
    std::size_t capacity;
};

// The row's name and the member's name can differ: the ap_id row prints log_id. The first entry
// must stay the log_id one, because CompareText picks it by index.
const full_field_case full_fields[] = {
    {"ap_id", offsetof(list_data, log_id), sizeof(list_data::log_id)},
    {"physid", offsetof(list_data, phys_id), sizeof(list_data::phys_id)},
    {"class", offsetof(list_data, ap_class), sizeof(list_data::ap_class)},
    {"info", offsetof(list_data, info), sizeof(list_data::info)},
    {"type", offsetof(list_data, type), sizeof(list_data::type)},
};

// The four bytes after the field belong to whatever follows it in the record. A field added to
// full_fields must therefore have at least four bytes of list_data behind it.
void fill_full(list_data *rec, const full_field_case &c, char fill, char after) {
    char *bytes = reinterpret_cast<char *>(rec);
    std::memset(bytes + c.offset, fill, c.capacity);
    std::memset(bytes + c.offset + c.capacity, after, 4);
}

TEST(PrintText, FieldFilledToCapacityWithoutNul) {
    for (const full_field_case &c : full_fields) {
        auto rec = new_record();
        fill_full(rec.get(), c, 'a', 'X');
        const list_field &f = row(c.field);
        std::string full(c.capacity, 'a');
        EXPECT_EQ(print_with(f.print, rec.get(), f.width, static_cast<int>(c.capacity)), full)
            << c.field;
        // Three columns more than the field can hold must give exactly three spaces, which shows
        // that padding is counted from the capacity and not from a NUL found further on.
        int wide = static_cast<int>(c.capacity) + 3;
        EXPECT_EQ(print_with(f.print, rec.get(), wide, wide), full + "   ") << c.field;
    }
}

// The engine sizes its line buffer from each row's width and text limit, so no print
// routine may write more, whatever the record holds: every text field full without a NUL,
// and every state, known or not.
TEST(FieldTable, PrintRoutinesStayWithinTheirRowsTextLimit) {
    // The known state numbers lie between 0 and 5; the rest are just outside them or at the limits
    // of the type.
    const int32_t values[] = {kMin, -1, 0, 1, 2, 3, 4, 5, 6, 7, kMax};
    std::vector<const list_field *> rows;
    for (const list_field &f : all_fields) {
        rows.push_back(&f);
    }
    // The null field is not a row of all_fields, so it has to be added by hand to be held to the
    // same limit.
    rows.push_back(&null_field);
    for (const list_field *f : rows) {
        for (int32_t value : values) {
            // At the row's own width padding can decide the length; at 0 there is none, and the
            // bare text has to respect text_max.
            for (int width : {f->width, 0}) {
                auto rec = new_record();
                // Leaves no NUL anywhere in the record, so a routine that trusted a terminator
                // would run on through the following fields. The numeric states are overwritten
                // afterwards, because their values are what the loop varies.
                std::memset(rec.get(), 'x', sizeof *rec);
                rec->r_state = rec->o_state = rec->condition = value;
                rec->busy = rec->status_time = value;
                // Far larger than any limit, so that a wrong limit shows as a length.
                std::vector<char> buf(2 * sizeof(list_data), '\x7f');
                f->print(rec.get(), width, buf.data());
                const void *end = std::memchr(buf.data(), '\0', buf.size());
                ASSERT_NE(end, nullptr) << f->name << " " << value;
                std::size_t written =
                    static_cast<std::size_t>(static_cast<const char *>(end) - buf.data());
                // The same bound the line buffer is sized by: the larger of the width asked for
                // and the row's text limit. Raising a routine's output means raising text_max with
                // it.
                EXPECT_LE(written, static_cast<std::size_t>(std::max(width, f->text_max)))
                    << f->name << " " << value << " width " << width;
            }
        }
    }
}

// Padding goes on the right, and a width below the text's length does not cut it: "sbd" keeps its
// three letters at width 2.
TEST(PrintText, ShortTextIsPaddedToWidth) {
    auto rec = new_record();
    std::strcpy(rec->log_id, "SB4");
    std::strcpy(rec->type, "CPU");
    std::strcpy(rec->ap_class, "sbd");
    std::strcpy(rec->phys_id, "/devices/pseudo/dr@0:SB4");
    EXPECT_EQ(print_with(print_log_id, rec.get(), 30, 30), pad("SB4", 30));
    EXPECT_EQ(print_with(print_type, rec.get(), 12, 12), pad("CPU", 12));
    EXPECT_EQ(print_with(print_class, rec.get(), 2, 12), "sbd");
    EXPECT_EQ(print_with(print_phys_id, rec.get(), 0, 1054), "/devices/pseudo/dr@0:SB4");
}

TEST(CompareText, FieldsFilledToCapacityCompareOnlyInside) {
    for (const full_field_case &c : full_fields) {
        auto left = new_record();
        auto right = new_record();
        // The two fields are equal but the bytes behind them differ, X against Y, so a comparison
        // that read past the capacity would report a difference.
        fill_full(left.get(), c, 'a', 'X');
        fill_full(right.get(), c, 'a', 'Y');
        const list_field &f = row(c.field);
        if (f.compare == compare_ap_id) {
            continue;  // sorts by sort_order; the text states are checked below for log_id
        }
        for (int match : {MATCH_PARTIAL, MATCH_EXACT, MATCH_SORT}) {
            EXPECT_EQ(f.compare(left.get(), right.get(), match), 0) << c.field << " " << match;
        }
    }
    // For ap_id the text counts in the partial and exact matches alone, so the sorting match is
    // left out here.
    auto left = new_record();
    auto right = new_record();
    fill_full(left.get(), full_fields[0], 'a', 'X');
    fill_full(right.get(), full_fields[0], 'a', 'Y');
    EXPECT_EQ(compare_ap_id(left.get(), right.get(), MATCH_EXACT), 0);
    EXPECT_EQ(compare_ap_id(left.get(), right.get(), MATCH_PARTIAL), 0);
}

// The text ends at the first marker, and whatever follows is dropped, a second marker included. A
// marker lacking its last letter is ordinary text and is shown.
TEST(PrintInfo, HiddenPartIsCutForGood) {
    struct {
        std::string info;
        std::string shown;
    } const cases[] = {
        {"abc"
         "rdr_sort_order"
         "=12 more",
         "abc"},
        {"rdr_sort_order", ""},
        {"a rdr_sort_order b rdr_sort_order c", "a "},
        {"rdr_sort_orde", "rdr_sort_orde"},
        {"plain", "plain"},
    };
    for (const auto &c : cases) {
        auto rec = new_record();
        // Copied without a NUL; the zeroed record supplies the end of the text.
        std::memcpy(rec->info, c.info.data(), c.info.size());
        EXPECT_EQ(print_with(print_info, rec.get(), 40, 4096), pad(c.shown, 40)) << c.info;
        // Printing changes the record: the cut is written into info itself. The second print below
        // must therefore give the same text from the shortened field.
        EXPECT_EQ(std::string(rec->info), c.shown) << "the record keeps its cut";
        EXPECT_EQ(print_with(print_info, rec.get(), 40, 4096), pad(c.shown, 40)) << c.info;
    }
}

// The marker has 14 letters, and the last 12 bytes of info hold all but its "er", which is put at
// the start of type. The search must stop at the end of info, so the whole field is printed.
TEST(PrintInfo, MarkerAcrossTheEndOfTheFieldIsNoMarker) {
    auto rec = new_record();
    std::string marker = "rdr_sort_order";
    std::size_t head = sizeof rec->info - (marker.size() - 2);
    std::memset(rec->info, 'i', head);
    std::memcpy(rec->info + head, marker.data(), marker.size() - 2);
    std::memcpy(rec->type, "er", 2);
    std::string expected(rec->info, sizeof rec->info);
    EXPECT_EQ(print_with(print_info, rec.get(), 40, 4096), expected);
    // A cut made on the strength of those two letters, or a NUL written behind info, would show
    // here.
    EXPECT_EQ(std::memcmp(rec->type, "er", 2), 0);
}

// Unlike printing, comparing has to skip the hidden part without cutting it. What is left is
// ordered by unsigned bytes, so 0xE9 comes after "a", and a longer text comes after its own
// beginning.
TEST(CompareInfo, HiddenPartIsIgnoredAndRecordsStayUnchanged) {
    struct {
        const char *left;
        const char *right;
        int expected;
    } const cases[] = {
        {"abc"
         "rdr_sort_order"
         "1",
         "abc"
         "rdr_sort_order"
         "2",
         0},
        {"abc"
         "rdr_sort_order"
         "1",
         "abc", 0},
        {"rdr_sort_order"
         "x",
         "", 0},
        {"abc"
         "rdr_sort_order",
         "abd"
         "rdr_sort_order",
         -1},
        {"abcd",
         "abc"
         "rdr_sort_order"
         "d",
         1},
        {"\xe9", "a", 1},
    };
    for (const auto &c : cases) {
        auto left = new_record();
        auto right = new_record();
        std::strcpy(left->info, c.left);
        std::strcpy(right->info, c.right);
        list_data before_left;
        list_data before_right;
        // Copied as raw bytes because memcmp below looks at padding too, which a plain assignment
        // need not carry over.
        std::memcpy(&before_left, left.get(), sizeof before_left);
        std::memcpy(&before_right, right.get(), sizeof before_right);
        for (int match : {MATCH_PARTIAL, MATCH_EXACT, MATCH_SORT}) {
            EXPECT_EQ(sign(compare_info(left.get(), right.get(), match)), c.expected)
                << c.left << " / " << c.right << " " << match;
        }
        // With no match asked for the result is 0 even for texts that differ.
        EXPECT_EQ(compare_info(left.get(), right.get(), MATCH_NONE), 0);
        EXPECT_EQ(std::memcmp(&before_left, left.get(), sizeof before_left), 0);
        EXPECT_EQ(std::memcmp(&before_right, right.get(), sizeof before_right), 0);
    }
}

// Times are printed in local time and by their distance from now, so the fixture pins both: the
// zone to UTC and the current time to T.
class PrintTime : public ::testing::Test {
  protected:
    static constexpr time_t T = 1765000000;  // Sat Dec  6 05:46:40 UTC 2025

    void SetUp() override {
        const char *tz = std::getenv("TZ");
        // The value is copied before setenv can replace the string behind getenv's pointer. A null
        // pointer records that TZ was not set, which is different from set but empty, and TearDown
        // restores either case.
        saved_tz_ = tz != nullptr ? std::make_unique<std::string>(tz) : nullptr;
        setenv("TZ", "UTC", 1);
        // The C library takes over a changed TZ for certain after this call, so it follows the
        // change here and again in TearDown.
        tzset();
        print_time_set_now(T);
    }
    void TearDown() override {
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Takes 64 bits so that callers can write sums on T, and narrows to the 32 bits a record
    // stores. The 49 is the most characters the time routine may write when the width is smaller.
    static std::string at(int64_t when, int width = 12) {
        auto rec = new_record();
        rec->status_time = static_cast<int32_t>(when);
        return print_with(print_time, rec.get(), width, 49);
    }

  private:
    std::unique_ptr<std::string> saved_tz_;
};

// The hours and minutes form covers 15552000 seconds back, which is 180 days, and 60 seconds
// ahead, both ends included. One second beyond either end the year is shown instead: T + 60 gives
// "05:47" and T + 61 gives "2025".
TEST_F(PrintTime, LimitsBelongToTheHoursAndMinutesForm) {
    struct {
        int64_t when;
        const char *expected;
    } const cases[] = {
        {T - 15552000 - 1, "Jun  9  2025"},
        {T - 15552000, "Jun  9 05:46"},
        {T, "Dec  6 05:46"},
        {T + 60, "Dec  6 05:47"},
        {T + 61, "Dec  6  2025"},
        {0, "Jan  1  1970"},
        {kMin, "Dec 13  1901"},
        {kMax, "Jan 19  2038"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(at(c.when), c.expected) << c.when;
    }
    // The text has 12 characters: width 15 adds three spaces, and width 0 cuts nothing.
    EXPECT_EQ(at(T, 15), "Dec  6 05:46   ");
    EXPECT_EQ(at(T, 0), "Dec  6 05:46");
}

// A translated result is used whenever it fits the buffer of 49 characters, whatever the
// columns it takes and in any locale, and is padded to the width, never cut; a result
// beyond the buffer gives way to the untranslated form.
TEST_F(PrintTime, TranslatedFormatsAreUsedWheneverTheyFitTheBuffer) {
    // Each date and time takes 19 characters, so three of them with two spaces make 59, beyond the
    // buffer of 49.
    const std::string overlong = "%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S";
    // The year, a space and seven accented letters make 12 columns but 19 bytes in UTF-8, which
    // tells a count of columns from a count of bytes.
    const std::string accents12 = "%Y \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xA0";
    // The time and a space take 6 columns and three wide characters take 6 more: 12 columns in 15
    // bytes.
    const std::string cjk12 = "%H:%M \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    const std::string accents = "2025 \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xA0";
    const std::string cjk = "05:46 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
    struct {
        const char *name;
        const char *ctype;
        std::string year_format;   // the translation of "%b %e  %Y"
        std::string hours_format;  // the translation of "%b %e %H:%M"
        std::string year;
        std::string hours;
    } const cases[] = {
        {"short, and beyond the buffer", "C.UTF-8", "[%Y]", overlong, "[2025]      ",
         "Dec  6 05:46"},
        {"12 columns of more bytes in UTF-8", "C.UTF-8", accents12, cjk12, accents, cjk},
        {"the same bytes in the C locale", "C", accents12, cjk12, accents, cjk},
        {"13 and 14 columns in UTF-8", "C.UTF-8", accents12 + "\xC3\xA1", cjk12 + "\xE3\x81\xAE",
         accents + "\xC3\xA1", cjk + "\xE3\x81\xAE"},
        {"49 and 50 characters", "C", std::string(45, 'y') + "%Y", std::string(45, 'h') + "%H:%M",
         std::string(45, 'y') + "2025", "Dec  6 05:46"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string year, hours;
        {
            // The catalog has to be in place during both calls, so they run inside its scope and
            // the results are checked after it has ended. T + 61 selects the year form and T the
            // hours form, one for each translation.
            time_catalog::scoped_time_catalog catalog(c.year_format, c.hours_format, c.ctype);
            if (!catalog.ok())
                GTEST_SKIP() << "no C.UTF-8 locale";
            year = at(T + 61);
            hours = at(T);
        }
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(hours, c.hours);
    }
}

// This test is outside the PrintTime fixture and sets the zone itself; the expected digits are
// UTC. The 14 digits are written in full at width 0, and a larger width pads them.
TEST(PrintTimeP, FourteenDigits) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        int32_t when;
        int width;
        const char *expected;
    } const cases[] = {
        {0, 14, "19700101000000"},    {1765000000, 14, "20251206054640"},
        {kMin, 14, "19011213204552"}, {kMax, 14, "20380119031407"},
        {0, 16, "19700101000000  "},  {0, 0, "19700101000000"},
    };
    for (const auto &c : cases) {
        auto rec = new_record();
        rec->status_time = c.when;
        EXPECT_EQ(print_with(print_time_p, rec.get(), c.width, 14), c.expected) << c.when;
    }
}

// Subtracting in 32 bits would give the wrong sign at the limits: kMin - kMax wraps to 1, although
// kMin is the smaller. The last three rows catch a comparison done that way.
TEST(CompareInt, SignOfTheTrueDifference) {
    struct {
        int32_t left;
        int32_t right;
        int expected;
    } const cases[] = {
        {5, 5, 0}, {1, 2, -1}, {2, 1, 1}, {kMin, kMax, -1}, {kMax, kMin, 1}, {kMax, -1, 1},
    };
    // The rows status_time and status_time_p print differently but compare the same member.
    const std::pair<const char *, int32_t list_data::*> rows[] = {
        {"r_state", &list_data::r_state},           {"o_state", &list_data::o_state},
        {"condition", &list_data::condition},       {"status_time", &list_data::status_time},
        {"status_time_p", &list_data::status_time}, {"busy", &list_data::busy},
    };
    for (const auto &[name, member] : rows) {
        for (const auto &c : cases) {
            auto left = new_record();
            auto right = new_record();
            (*left).*member = c.left;
            (*right).*member = c.right;
            const list_field &f = row(name);
            for (int match : {MATCH_PARTIAL, MATCH_EXACT, MATCH_SORT}) {
                EXPECT_EQ(sign(f.compare(left.get(), right.get(), match)), c.expected)
                    << name << " " << c.left << " " << c.right << " " << match;
            }
            EXPECT_EQ(f.compare(left.get(), right.get(), MATCH_NONE), 0) << name;
        }
    }
}

// The ids are chosen to contradict the order: "zz" with order 1 sorts before "aa" with order 2.
// Equal orders compare as 0 whatever the ids, and the limits of the type must not overflow.
TEST(CompareApId, SortsBySortOrderAlone) {
    struct {
        const char *left_id;
        int32_t left_order;
        const char *right_id;
        int32_t right_order;
        int expected;
    } const cases[] = {
        {"zz", 1, "aa", 2, -1},       {"aa", 2, "zz", 1, 1},       {"aa", 7, "zz", 7, 0},
        {"aa", kMin, "aa", kMax, -1}, {"aa", kMax, "aa", kMin, 1},
    };
    for (const char *name : {"ap_id", "physid"}) {
        for (const auto &c : cases) {
            auto left = new_record();
            auto right = new_record();
            std::strcpy(left->log_id, c.left_id);
            std::strcpy(left->phys_id, c.left_id);
            left->sort_order = c.left_order;
            std::strcpy(right->log_id, c.right_id);
            std::strcpy(right->phys_id, c.right_id);
            right->sort_order = c.right_order;
            EXPECT_EQ(sign(row(name).compare(left.get(), right.get(), MATCH_SORT)), c.expected)
                << name << " " << c.left_order << " " << c.right_order;
        }
    }
}

// The first argument is the filter and the second the record, and a partial match is not
// symmetric: filter "ab" passes record "abc" but not record "a". An empty filter passes any text
// partially, yet exactly just an empty one. Case counts.
TEST(CompareSelect, PartialAndExactMatching) {
    struct {
        const char *filter;
        const char *record;
        bool partial_passes;
        bool exact_passes;
    } const cases[] = {
        {"ab", "ab", true, true}, {"ab", "abc", true, false}, {"ab", "a", false, false},
        {"ab", "", false, false}, {"ab", "b", false, false},  {"", "abc", true, false},
        {"", "", true, true},     {"ab", "AB", false, false},
    };
    for (const char *name : {"ap_id", "type", "class"}) {
        const list_field &f = row(name);
        for (const auto &c : cases) {
            list_filter filter{};
            list_filter holder{};  // a record, filled through the same routine
            ASSERT_EQ(f.set_filter(&filter, c.filter), STATUS_OK);
            ASSERT_EQ(f.set_filter(&holder, c.record), STATUS_OK);
            EXPECT_EQ(f.compare(&filter.ldata, &holder.ldata, MATCH_PARTIAL) == 0, c.partial_passes)
                << name << " " << c.filter << " / " << c.record;
            EXPECT_EQ(f.compare(&filter.ldata, &holder.ldata, MATCH_EXACT) == 0, c.exact_passes)
                << name << " " << c.filter << " / " << c.record;
            EXPECT_EQ(f.compare(&filter.ldata, &holder.ldata, MATCH_NONE), 0) << name;
        }
    }
}

// Bytes compare as unsigned, so 0xE9 is 233 and sorts after "a", which is 97; as a signed char it
// would be -23 and sort before it. The ap_id row is left out because it sorts by sort_order.
TEST(CompareSelect, TextOrderIsUnsignedAndShorterFirst) {
    struct {
        const char *left;
        const char *right;
        int expected;
    } const cases[] = {
        {"a", "b", -1},   {"b", "a", 1},    {"ab", "abc", -1},
        {"abc", "ab", 1}, {"\xe9", "a", 1}, {"", "", 0},
    };
    for (const char *name : {"type", "class"}) {
        const list_field &f = row(name);
        for (const auto &c : cases) {
            list_filter left{};
            list_filter right{};
            ASSERT_EQ(f.set_filter(&left, c.left), STATUS_OK);
            ASSERT_EQ(f.set_filter(&right, c.right), STATUS_OK);
            EXPECT_EQ(sign(f.compare(&left.ldata, &right.ldata, MATCH_SORT)), c.expected)
                << name << " " << c.left << " / " << c.right;
        }
    }
}

// The records differ in sort_order and type, so the zeros do not come from equal input. The null
// field has no set_filter routine, and code that takes a filter must check the pointer before
// calling it.
TEST(CompareNull, AlwaysEqual) {
    auto left = new_record();
    auto right = new_record();
    left->sort_order = 1;
    std::strcpy(left->type, "x");
    for (int match : {MATCH_PARTIAL, MATCH_EXACT, MATCH_NONE, MATCH_SORT}) {
        EXPECT_EQ(null_field.compare(left.get(), right.get(), match), 0);
    }
    EXPECT_STREQ(null_field.heading, "");
    EXPECT_EQ(null_field.width, 0);
    EXPECT_EQ(null_field.set_filter, nullptr);
}

// The longest accepted value is 29 characters for ap_id and 11 for type and class; one more is
// refused whole, not cut to fit.
TEST(SetFilter, LengthLimits) {
    struct {
        const char *field;
        std::size_t length;
        int expected;
    } const cases[] = {
        {"ap_id", 29, STATUS_OK},       {"ap_id", 30, STATUS_INVALID},
        {"ap_id", 200, STATUS_INVALID}, {"type", 11, STATUS_OK},
        {"type", 12, STATUS_INVALID},   {"class", 11, STATUS_OK},
        {"class", 12, STATUS_INVALID},  {"type", 0, STATUS_OK},
    };
    for (const auto &c : cases) {
        const list_field &f = row(c.field);
        list_filter filter{};
        // Gives the filter an earlier value, so that a refused one can be seen to leave it in
        // place, byte for byte.
        ASSERT_EQ(f.set_filter(&filter, "old"), STATUS_OK);
        list_filter before;
        std::memcpy(&before, &filter, sizeof before);
        std::string value(c.length, 'v');
        EXPECT_EQ(f.set_filter(&filter, value.c_str()), c.expected) << c.field << " " << c.length;
        if (c.expected == STATUS_OK) {
            // An accepted value is checked by an exact comparison with a second filter set in the
            // same way, which works for any row without naming its member.
            list_filter holder{};
            ASSERT_EQ(f.set_filter(&holder, value.c_str()), STATUS_OK);
            EXPECT_EQ(f.compare(&filter.ldata, &holder.ldata, MATCH_EXACT), 0);
        } else {
            EXPECT_EQ(std::memcmp(&before, &filter, sizeof before), 0) << "filter changed";
        }
    }
}

// The longest accepted values are used, so a NUL or a character written too far would reach a
// neighbouring field. Reading each text back as a string also shows that it is terminated.
TEST(SetFilter, WritesOnlyItsField) {
    list_filter filter{};
    ASSERT_EQ(set_log_flt(&filter, std::string(29, 'l').c_str()), STATUS_OK);
    ASSERT_EQ(set_type_flt(&filter, std::string(11, 't').c_str()), STATUS_OK);
    ASSERT_EQ(set_class_flt(&filter, std::string(11, 'c').c_str()), STATUS_OK);
    EXPECT_EQ(std::string(filter.ldata.log_id), std::string(29, 'l'));
    EXPECT_EQ(std::string(filter.ldata.type), std::string(11, 't'));
    EXPECT_EQ(std::string(filter.ldata.ap_class), std::string(11, 'c'));
    EXPECT_EQ(filter.ldata.r_state, 0);
    EXPECT_EQ(filter.ldata.phys_id[0], '\0');
    for (int32_t state : filter.match_state) {
        EXPECT_EQ(state, 0);
    }
}

TEST(FindField, ExactNamesOnly) {
    for (int i = 0; i < N_FIELDS; i++) {
        // The result must be the address of the table's own row, not a copy. Two rows of the same
        // name would fail here too, since one lookup cannot return both.
        EXPECT_EQ(find_field(all_fields[i].name), &all_fields[i]) << all_fields[i].name;
    }
    EXPECT_EQ(find_field("physid"), &all_fields[9]);
    // Near misses: another case, a name short of its last letter, a name with a letter too many,
    // and the empty text.
    for (const char *missing : {"Phys_Id", "null", "", "ap_i", "ap_idx", "Type", "When"}) {
        EXPECT_EQ(find_field(missing), nullptr) << missing;
    }
    EXPECT_EQ(find_field(nullptr), nullptr);
}

TEST(UsageField, ListsEveryNameInTableOrder) {
    // The message starts with this global, so it is set before the call. The names follow the
    // table's order, and a row added or moved there changes the expected text below.
    cmdname = "tolvane";
    testing::internal::CaptureStderr();
    usage_field();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolvane: print or sort fields must be one of: ap_id, r_state, o_state, "
              "condition, status_time, status_time_p, info, type, busy, physid, class\n");
}

}  // namespace

}  // namespace fields_test
