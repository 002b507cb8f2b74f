// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the German message catalog, run where the catalog is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "locale_fixture.h"
#include "platform_folder.h"

namespace locale_german_test {

namespace {

using locale_fixture::assign_of_names;
using locale_fixture::misaligned_descriptions;
using locale_fixture::names_listed;
using locale_fixture::PLATFORM;
using locale_fixture::times_platform;
using locale_fixture::widest_line;

class LocaleGerman : public locale_fixture::translation_test {
  protected:
    LocaleGerman() : translation_test("de", "de_DE.UTF-8") {}
};

// The usage text: the options and the terms ap_id and ap_type as they are, the other
// placeholders in German.
const char *const GERMAN_USAGE =
    "Aufruf:\n"
    " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-f] [-y|-n] [-v] [-o HARDWAREOPTIONEN]\n"
    "\t-c FUNKTION [-T ZEITLIMIT] [-r WIEDERHOLUNGEN] ap_id...\n"
    " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-f] [-y|-n] [-v] [-o HARDWAREOPTIONEN]\n"
    "\t-x HARDWAREFUNKTION ap_id...\n"
    " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-v] [-a] [-s LISTENOPTIONEN]\n"
    "\t[-o HARDWAREOPTIONEN] [-l [ap_id|ap_type...]]\n"
    " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-v] [-o HARDWAREOPTIONEN] -t ap_id...\n"
    " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-v] [-o HARDWAREOPTIONEN] -h\n"
    "\t[ap_id|ap_type...]\n\n";

TEST_F(LocaleGerman, UsageTextAndCommandLineErrors) {
    const std::string usage = GERMAN_USAGE;
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, usage},
        {{"-d", "3", "-d", "3"}, "tolvane: Option -d mehr als einmal angegeben\n" + usage},
        {{"-d", "3", "-q"}, "tolvane: ungültige Option -- „q“\n" + usage},
        {{"-l", "-d"}, "tolvane: Option erfordert ein Argument -- „d“\n" + usage},
        {{"-d", "3", "-l", "-t"},
         "tolvane: mehr als eine Aktion angegeben (-c, -l, -t, -x)\n" + usage},
        {{"-d", "3", "-c", "connect", "-T", "30", "SB4"},
         usage + "\n tolvane: Zeitlimit ohne Wiederholungen angegeben\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args, PLATFORM);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
}

// --help and --version go through the catalog, line by line; the names of options,
// suboptions and fields stay as the operator types them, the placeholders are the usage
// text's German ones, and every line fits 80 columns.
TEST_F(LocaleGerman, HelpAndVersion) {
    struct {
        const char *option;
        std::vector<std::string> german;
        std::vector<std::string> english;  // none of it is left
    } cases[] = {
        {"--help",
         {"Aufruf:\n", "\nOptionen:\n", " -y                       jede Frage mit Ja beantworten\n",
          " -c FUNKTION              den Zustand ändern",
          " -d DOMÄNEN-ID|DOMÄNENKENNUNG\n                          die Domäne",
          " -o HARDWAREOPTIONEN ", " -r WIEDERHOLUNGEN ", " -s LISTENOPTIONEN ", " -T ZEITLIMIT ",
          " -x HARDWAREFUNKTION ", "\nUnteroptionen der Liste (-s):\n", " cols=FELD[:...] ",
          " delim=TEXT ", " select=NAME(WERT)[:...] ",
          " json                     ein JSON-Dokument statt Spalten ausgeben\n",
          " ap_id, r_state, o_state, condition,",
          "\nBeendigungsstatus und Beispiele stehen in tolvane(8).\n",
          "Fehler melden an: tolvane@example.org\n"},
         {"Usage:", "Options:", "answer every", "Listing suboptions", "exit statuses",
          "Report bugs", "function", "domain_", "_options", "retry_count", "timeout", "field",
          "value", "=text"}},
        {"--version",
         {TOLVANE_SYSTEM_PLATFORM ? "für die Plattform des Systems gebaut\n"
                                  : "für die simulierte Plattform gebaut\n",
          "Copyright 2026 the tolvane authors\n",
          "Lizenz: Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"},
         {"built for", "License:"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        run_outcome res = run({c.option}, PLATFORM);
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        for (const std::string &text : c.german)
            EXPECT_NE(res.out.find(text), std::string::npos) << text << "\n" << res.out;
        for (const std::string &text : c.english)
            EXPECT_EQ(res.out.find(text), std::string::npos) << text << "\n" << res.out;
        EXPECT_LE(widest_line(res.out), 80u) << res.out;
        EXPECT_EQ(misaligned_descriptions(res.out), std::vector<std::string>{});
    }
}

TEST_F(LocaleGerman, ErrorsOfTheRequests) {
    struct {
        std::vector<std::string> args;
        std::string err_begins;  // the listing errors go on with more lines
        int status;
    } cases[] = {
        {{"-d", "lab", "-l"}, "\n tolvane: Auf der Domäne muss Vendrix laufen.\n", 38},
        {{"-d", "3", "-s", "colz=ap_id"}, "tolvane: Unteroption „colz=ap_id“ unbekannt\n", 56},
        {{"-d", "3", "-s", "cols"}, "tolvane: Unteroption „cols“ erfordert einen Wert\n", 56},
        {{"-d", "3", "-s", "cols=ap_id:weight"}, "tolvane: Feld „weight“ unbekannt\n", 56},
        // After a colon in lower case, as in English, where no noun begins the text.
        {{"-d", "3", "-s", "select=type(CPU),match=exactly"},
         "tolvane: ungültiger Wert „exactly“ für Unteroption „match“.\n",
         56},
        // A status the library has no text for; the detail text stays as it came.
        {{"-d", "3", "-t", "SB4"},
         "tolvane: unbekannter Fehler der Konfigurationsverwaltung: SB4\n",
         70},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args, PLATFORM);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err.substr(0, c.err_begins.size()), c.err_begins) << res.err;
    }
}

// The simulated platform's status texts, details and messages come from its own catalog;
// only the state words, state commands and function names stay as the operator types them.
TEST_F(LocaleGerman, PlatformTextsAndDetails) {
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-d", "3", "-y", "-x", "poweroff", "SB4"},
         3,
         "tolvane: Anschlusspunkt belegt: SB4 ist im Zustand connected; zuerst mit disconnect "
         "trennen\n"},
        {{"-d", "3", "-y", "-c", "disconnect", "SB5"},
         3,
         "tolvane: Anschlusspunkt belegt: SB5: später erneut versuchen oder mit -f erzwingen\n"},
        {{"-d", "3", "-y", "-c", "insert", "SB4"},
         7,
         "tolvane: Anschlusspunkt im falschen Zustand für den Vorgang: SB4 ist im Zustand "
         "connected; insert erfordert empty (zuerst mit disconnect trennen und mit remove "
         "entfernen)\n"},
        // One operand that is no board, and two, five and twenty-one.
        {{"-d", "3", "-y", "-x", "assign", "XY9"},
         70,
         "tolvane: ungültige Anfrage: XY9 ist kein Board\n"},
        {{"-d", "3", "-y", "-x", "assign", "XY9", "SB4", "XY8"},
         70,
         "tolvane: ungültige Anfrage: XY9, XY8 sind keine Boards\n"},
        {{"-d", "3", "-y", "-x", "assign", "A1", "A2", "A3", "A4", "A5"},
         70,
         "tolvane: ungültige Anfrage: A1, A2, A3, A4, A5 sind keine Boards\n"},
        {assign_of_names(21), 70,
         "tolvane: ungültige Anfrage: " + names_listed(21) + " sind keine Boards\n"},
        {{"-d", "audit", "-y", "-c", "disconnect", "SB8"},
         4,
         "tolvane: unzureichende Berechtigungen: der Bediener hat keine Berechtigung für die "
         "Domäne 9 (audit)\n"},
        {{"-d", "3", "-l", "SB9"}, 5, "tolvane: Anschlusspunkt nicht vorhanden: SB9\n"},
        {{"-d", "3", "-t", "SB6"},
         5,
         "tolvane: Anschlusspunkt nicht vorhanden: SB6 gehört zu keiner Domäne; mit -x assign "
         "SB6 zuweisen\n"},
        {{"-d", "3", "-y", "-c", "disconnect", "SB7"},
         5,
         "tolvane: Anschlusspunkt nicht vorhanden: SB7 gehört zur Domäne 7 (lab)\n"},
        {{"-d", "3", "-x", "reboot", "SB4"},
         2,
         "tolvane: Vorgang nicht unterstützt: Hardwarefunktion „reboot“ ist unbekannt; die "
         "Funktionen sind assign, unassign, poweron und poweroff\n"},
        {{"-d", "3", "-v", "-y", "-c", "disconnect", "SB4"},
         0,
         "disconnect SB4: jetzt disconnected, unconfigured\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args, PLATFORM);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
}

// A platform file of two names is left as it is, and the detail says to give it only one.
TEST_F(LocaleGerman, PlatformFileOfTwoNamesIsNotReplaced) {
    shared_folder f;
    f.write(PLATFORM);
    std::filesystem::create_hard_link(f.file(), f.dir / "second.json");
    run_outcome res =
        run_tolvane(in_locale(run_on_file(f.file(), {"-d", "3", "-y", "-c", "disconnect", "SB4"})));
    EXPECT_EQ(res.status, 12);
    EXPECT_EQ(res.err, "tolvane: Konfigurationsvorgang fehlgeschlagen: " + f.file().string() +
                           ": die Datei hat 2 Namen (harte Links), und sie zu ersetzen würde "
                           "sie trennen; ihr nur einen Namen geben (weitere Namen können "
                           "symbolische Links auf sie sein)\n");
    EXPECT_EQ(f.read(), PLATFORM);
}

// The time column takes the German formats from the LC_TIME catalog and the month names
// from the locale; headings stay as they are.
TEST_F(LocaleGerman, WhenColumnInGermanFormat) {
    const time_t recent = std::time(nullptr) - 7200;
    const std::string platform = times_platform(recent);
    struct tm utc;
    ASSERT_NE(gmtime_r(&recent, &utc), nullptr);
    char recent_text[32];
    std::snprintf(recent_text, sizeof recent_text, "%02d.%02d. %02d:%02d", utc.tm_mday,
                  utc.tm_mon + 1, utc.tm_hour, utc.tm_min);

    run_outcome res = run({"-d", "3", "-s", "cols=ap_id:status_time"}, platform);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out,
              "Ap_Id                          When\n"
              "SB0                             5. Mär 2020\n"
              "SB1                            24. Dez 2020\n"
              "SB2                            " +
                  std::string(recent_text) + "\n");
}

// The platform's question and the prompt's words are German, and only those words answer.
TEST_F(LocaleGerman, ConfirmationAtTheTerminal) {
    expect_answers(
        {
            {"ja\n", 1, 1},
            {"j\n", 1, 1},
            {"nein\n", 0, 1},
            {"yes\nn\n", 0, 2},
        },
        "SB4 trennen", "(ja/nein)? ",
        "tolvane: Vorgang vom Bediener nicht bestätigt: SB4: an einem Terminal mit ja "
        "antworten oder -y angeben\n");
}

}  // namespace

}  // namespace locale_german_test
