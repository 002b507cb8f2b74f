// Unit tests of the command-line module: numbers, domain texts, names and messages.
#include "command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// What fn writes on standard error.
std::string capture_stderr(const std::function<void()> &fn) {
    std::fflush(stderr);
    FILE *tmp = std::tmpfile();
    int saved = dup(STDERR_FILENO);
    dup2(fileno(tmp), STDERR_FILENO);
    fn();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string s;
    std::rewind(tmp);
    for (int c; (c = std::fgetc(tmp)) != EOF;)
        s += static_cast<char>(c);
    std::fclose(tmp);
    return s;
}

TEST(FindUintValue, AcceptsOnlyUnsignedDecimalNumbers) {
    struct {
        const char *text;
        int result;
        int value;  // the output; 42 is what it held before the call
    } cases[] = {
        {"0", 0, 0},
        {"7", 0, 7},
        {"007", 0, 7},
        {"010", 0, 10},
        {"2147483647", 0, INT_MAX},
        {"0002147483647", 0, INT_MAX},
        {"2147483648", 1, 42},  // beyond the int range: refused, not wrapped
        {"99999999999999999999", 1, 42},
        {"", 1, 42},
        {"+5", 1, 42},
        {"-5", 1, 42},
        {" 5", 1, 42},
        {"5 ", 1, 42},
        {"5x", 1, 42},
        {"x", 1, 42},
        {"0x10", 1, 42},
        {"1e3", 1, 42},
    };
    for (const auto &c : cases) {
        int value = 42;
        EXPECT_EQ(findUintValue(c.text, &value), c.result) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(FindUintValue, NullArgumentsFail) {
    int value = 42;
    EXPECT_EQ(findUintValue(nullptr, &value), 1);
    EXPECT_EQ(findUintValue("5", nullptr), 1);
    EXPECT_EQ(findTimeoutValue(nullptr, &value), 1);
    EXPECT_EQ(findTimeoutValue("5", nullptr), 1);
    EXPECT_EQ(findRetriesValue(nullptr, &value), 1);
    EXPECT_EQ(findRetriesValue("5", nullptr), 1);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(findTimeoutValue("30", &value), 0);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(findRetriesValue("3", &value), 0);
    EXPECT_EQ(value, 3);
}

TEST(FindDomainId, EmptyOrNullFailsWithoutALookup) {
    int id = 42;
    EXPECT_EQ(findDomainId(nullptr, &id), 1);
    EXPECT_EQ(findDomainId("", &id), 1);
    EXPECT_EQ(findDomainId("3", nullptr), 1);
    EXPECT_EQ(id, 42);
}

TEST(Basename, LastPathComponent) {
    struct {
        const char *path;
        const char *name;
    } cases[] = {
        {"/opt/x/bin/tolvane", "tolvane"}, {"tolvane", "tolvane"}, {"./tv", "tv"},
        {"/tolvane", "tolvane"},           {"bin/", ""},           {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(tolvane::basename(c.path), c.name) << c.path;
    const char *p = "a/b";
    EXPECT_EQ(tolvane::basename(p), p + 2);  // no copy
}

TEST(DuplicateMessages, NameTheOptionOrTheActions) {
    EXPECT_EQ(capture_stderr([] { print_dup_option("tolvane", 'd'); }),
              "tolvane: more than one -d option specified\n");
    EXPECT_EQ(capture_stderr([] { print_dup_action("tv"); }),
              "tv: more than one action specified (-c,-l,-t,-x)\n");
    EXPECT_EQ(capture_stderr([] {
                  print_dup_option(nullptr, 'd');
                  print_dup_action(nullptr);
              }),
              "");
}

TEST(Usage, WritesTheSixTextsAsPlainText) {
    EXPECT_EQ(capture_stderr(usage),
              "Usage:\n"
              " tolvane -d domain_id|domain_tag [-f] [-y|-n] [-v] [-o hardware_options]\n"
              "\t-c function [-T timeout] [-r retry_count] ap_id...\n"
              " tolvane -d domain_id|domain_tag [-f] [-y|-n] [-v] [-o hardware_options]\n"
              "\t-x hardware_function ap_id...\n"
              " tolvane -d domain_id|domain_tag [-v] [-a] [-s listing_options]\n"
              "\t[-o hardware_options] [-l [ap_id|ap_type...]]\n"
              " tolvane -d domain_id|domain_tag [-v] [-o hardware_options] -t ap_id...\n"
              " tolvane -d domain_id|domain_tag [-v] [-o hardware_options] -h\n"
              "\t[ap_id|ap_type...]\n\n");
}

}  // namespace
