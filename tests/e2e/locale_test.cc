// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the translations, run where a language's catalogs are installed: one
// suite over a table of languages, each row the texts that language must show, so that a
// new language is a row and every language gets every check.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "locale_fixture.h"
#include "platform_folder.h"

namespace locale_test {

namespace {

using locale_fixture::answer_case;
using locale_fixture::assign_of_names;
using locale_fixture::misaligned_descriptions;
using locale_fixture::names_listed;
using locale_fixture::PLATFORM;
using locale_fixture::times_platform;
using locale_fixture::widest_line;

// What one language must show, grouped by the test that checks it. A text with {names},
// {file} or {count} has that part filled in by the test.
struct translation {
    const char *name;      // the tests' suffix (Locale.HelpAndVersion/German)
    const char *language;  // the catalogs' folder
    const char *locale;    // the locale the runs take

    // The options and the terms ap_id and ap_type as they are, the other placeholders
    // translated, the lines broken so that each fits 80 columns; --help shows it too.
    std::string usage;

    // The parser's messages, each a whole line.
    struct {
        std::string option_twice, invalid_option, missing_argument, several_actions,
            timeout_without_retries;
    } command_line;

    // What --help and --version show besides the usage text.
    struct {
        std::vector<std::string> help;
        std::string built_for_simulated, built_for_system, licence;
    } help_and_version;

    // The beginning of standard error (the listing's errors go on with more lines).
    struct {
        std::string domain_not_running, unknown_suboption, suboption_without_value, unknown_field,
            invalid_value, json_with_noheadings, unknown_status;
    } requests;

    // The simulated platform's status texts, details and messages; {names} is the list of
    // operands that are no boards.
    struct {
        std::string poweroff_of_connected, busy, insert_of_connected, not_a_board, not_boards,
            no_permission, no_such_point, point_of_no_domain, point_of_another_domain,
            unknown_function, verbose_disconnect;
    } platform;

    // The refusal to replace a platform file ({file}, its path) of several names, which
    // counts them ({count}) in the form for their number: each number with its form.
    struct {
        std::string refusal;
        std::vector<std::pair<int, std::string>> counted;
    } several_names;

    // The When column: the two times of 2020, and the text of a time two hours ago.
    struct {
        std::string march_2020, december_2020;
        std::string (*recent)(const struct tm &utc);
    } when;

    // The platform's question for the disconnect of SB4, the prompt's choices, the answers
    // and what each is taken for, and the refusal of a run not confirmed.
    struct {
        std::string question, choices;
        std::vector<answer_case> answers;
        std::string refused;
    } confirmation;
};

// The name in gtest's messages, instead of the bytes of the row.
void PrintTo(const translation &t, std::ostream *os) {
    *os << t.name;
}

const translation GERMAN = {
    .name = "German",
    .language = "de",
    .locale = "de_DE.UTF-8",
    .usage =
        "Aufruf:\n"
        " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-f] [-y|-n] [-v] [-o HARDWAREOPTIONEN]\n"
        "\t-c FUNKTION [-T ZEITLIMIT] [-r WIEDERHOLUNGEN] ap_id...\n"
        " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-f] [-y|-n] [-v] [-o HARDWAREOPTIONEN]\n"
        "\t-x HARDWAREFUNKTION ap_id...\n"
        " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-v] [-a] [-s LISTENOPTIONEN]\n"
        "\t[-o HARDWAREOPTIONEN] [-l [ap_id|ap_type...]]\n"
        " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-v] [-o HARDWAREOPTIONEN] -t ap_id...\n"
        " tolvane -d DOMÄNEN-ID|DOMÄNENKENNUNG [-v] [-o HARDWAREOPTIONEN] -h\n"
        "\t[ap_id|ap_type...]\n\n",
    .command_line =
        {
            .option_twice = "tolvane: Option -d mehr als einmal angegeben\n",
            .invalid_option = "tolvane: ungültige Option -- „q“\n",
            .missing_argument = "tolvane: Option erfordert ein Argument -- „d“\n",
            .several_actions = "tolvane: mehr als eine Aktion angegeben (-c, -l, -t, -x)\n",
            .timeout_without_retries = "tolvane: Zeitlimit ohne Wiederholungen angegeben\n",
        },
    .help_and_version =
        {
            .help = {"\nOptionen:\n", " -y                       jede Frage mit Ja beantworten\n",
                     " -c FUNKTION              den Zustand ändern",
                     " -d DOMÄNEN-ID|DOMÄNENKENNUNG\n                          die Domäne",
                     " -o HARDWAREOPTIONEN ", " -r WIEDERHOLUNGEN ", " -s LISTENOPTIONEN ",
                     " -T ZEITLIMIT ", " -x HARDWAREFUNKTION ", "\nUnteroptionen der Liste (-s):\n",
                     " cols=FELD[:...] ", " delim=TEXT ", " select=NAME(WERT)[:...] ",
                     " json                     ein JSON-Dokument statt Spalten ausgeben\n",
                     " ap_id, r_state, o_state, condition,",
                     "\nBeendigungsstatus und Beispiele stehen in tolvane(8).\n",
                     "Fehler melden an: tolvane@example.org\n"},
            .built_for_simulated = "für die simulierte Plattform gebaut\n",
            .built_for_system = "für die Plattform des Systems gebaut\n",
            .licence = "Lizenz: Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n",
        },
    .requests =
        {
            .domain_not_running = "\n tolvane: Auf der Domäne muss Vendrix laufen.\n",
            .unknown_suboption = "tolvane: Unteroption „colz=ap_id“ unbekannt\n",
            .suboption_without_value = "tolvane: Unteroption „cols“ erfordert einen Wert\n",
            .unknown_field = "tolvane: Feld „weight“ unbekannt\n",
            // After a colon in lower case, as in English, where no noun begins the text.
            .invalid_value = "tolvane: ungültiger Wert „exactly“ für Unteroption „match“.\n",
            .json_with_noheadings = "tolvane: Unteroption „noheadings“ ist nicht zusammen mit "
                                    "Unteroption „json“ zulässig.\n",
            .unknown_status = "tolvane: unbekannter Fehler der Konfigurationsverwaltung: SB4\n",
        },
    .platform =
        {
            .poweroff_of_connected = "tolvane: Anschlusspunkt belegt: SB4 ist im Zustand "
                                     "connected; zuerst mit disconnect trennen\n",
            .busy = "tolvane: Anschlusspunkt belegt: SB5: später erneut versuchen oder mit -f "
                    "erzwingen\n",
            .insert_of_connected = "tolvane: Anschlusspunkt im falschen Zustand für den Vorgang: "
                                   "SB4 ist im Zustand connected; insert erfordert empty (zuerst "
                                   "mit disconnect trennen und mit remove entfernen)\n",
            .not_a_board = "tolvane: ungültige Anfrage: {names} ist kein Board\n",
            .not_boards = "tolvane: ungültige Anfrage: {names} sind keine Boards\n",
            .no_permission = "tolvane: unzureichende Berechtigungen: der Bediener hat keine "
                             "Berechtigung für die Domäne 9 (audit)\n",
            .no_such_point = "tolvane: Anschlusspunkt nicht vorhanden: SB9\n",
            .point_of_no_domain = "tolvane: Anschlusspunkt nicht vorhanden: SB6 gehört zu keiner "
                                  "Domäne; mit -x assign SB6 zuweisen\n",
            .point_of_another_domain =
                "tolvane: Anschlusspunkt nicht vorhanden: SB7 gehört zur Domäne 7 (lab)\n",
            .unknown_function = "tolvane: Vorgang nicht unterstützt: Hardwarefunktion „reboot“ "
                                "ist unbekannt; die Funktionen sind assign, unassign, poweron "
                                "und poweroff\n",
            .verbose_disconnect = "disconnect SB4: jetzt disconnected, unconfigured\n",
        },
    .several_names =
        {
            .refusal = "tolvane: Konfigurationsvorgang fehlgeschlagen: {file}: die Datei hat "
                       "{count} (harte Links), und sie zu ersetzen würde sie trennen; ihr nur "
                       "einen Namen geben (weitere Namen können symbolische Links auf sie sein)\n",
            .counted = {{2, "2 Namen"}},
        },
    // Day and month for the last six months, else day, month name and year.
    .when =
        {
            .march_2020 = " 5. Mär 2020",
            .december_2020 = "24. Dez 2020",
            .recent =
                [](const struct tm &utc) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%02d.%02d. %02d:%02d", utc.tm_mday,
                                  utc.tm_mon + 1, utc.tm_hour, utc.tm_min);
                    return std::string(text);
                },
        },
    .confirmation =
        {
            .question = "SB4 trennen",
            .choices = "(ja/nein)? ",
            .answers = {{"ja\n", 1, 1}, {"j\n", 1, 1}, {"nein\n", 0, 1}, {"yes\nn\n", 0, 2}},
            .refused = "tolvane: Vorgang vom Bediener nicht bestätigt: SB4: an einem Terminal mit "
                       "ja antworten oder -y angeben\n",
        },
};

// A language of three plural forms and of an alphabet beside Latin.
const translation RUSSIAN = {
    .name = "Russian",
    .language = "ru",
    .locale = "ru_RU.UTF-8",
    .usage =
        "Использование:\n"
        " tolvane -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА [-f] [-y|-n] [-v]\n"
        "\t[-o АППАРАТНЫЕ_ПАРАМЕТРЫ] -c ФУНКЦИЯ [-T ТАЙМАУТ] [-r ПОВТОРЫ] ap_id...\n"
        " tolvane -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА [-f] [-y|-n] [-v]\n"
        "\t[-o АППАРАТНЫЕ_ПАРАМЕТРЫ] -x АППАРАТНАЯ_ФУНКЦИЯ ap_id...\n"
        " tolvane -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА [-v] [-a] [-s ПАРАМЕТРЫ_СПИСКА]\n"
        "\t[-o АППАРАТНЫЕ_ПАРАМЕТРЫ] [-l [ap_id|ap_type...]]\n"
        " tolvane -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА [-v] [-o АППАРАТНЫЕ_ПАРАМЕТРЫ]\n"
        "\t-t ap_id...\n"
        " tolvane -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА [-v] [-o АППАРАТНЫЕ_ПАРАМЕТРЫ] -h\n"
        "\t[ap_id|ap_type...]\n\n",
    .command_line =
        {
            .option_twice = "tolvane: параметр -d указан более одного раза\n",
            .invalid_option = "tolvane: недопустимый параметр -- «q»\n",
            .missing_argument = "tolvane: параметру требуется аргумент -- «d»\n",
            .several_actions = "tolvane: указано более одного действия (-c, -l, -t, -x)\n",
            .timeout_without_retries = "tolvane: таймаут задан без повторных попыток\n",
        },
    .help_and_version =
        {
            .help = {"\nПараметры:\n",
                     " -c ФУНКЦИЯ               изменить состояние: insert, remove, connect,\n",
                     " -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА\n                          домен",
                     " -o АППАРАТНЫЕ_ПАРАМЕТРЫ ", " -r ПОВТОРЫ ", " -s ПАРАМЕТРЫ_СПИСКА ",
                     " -T ТАЙМАУТ ", " -x АППАРАТНАЯ_ФУНКЦИЯ ",
                     " -y                       отвечать «да» на все вопросы\n",
                     "\nПодпараметры списка (-s):\n", " cols=ПОЛЕ[:...] ", " delim=ТЕКСТ ",
                     " select=ИМЯ(ЗНАЧЕНИЕ)[:...]\n", " ap_id, r_state, o_state, condition,",
                     "\nКоды завершения и примеры описаны в tolvane(8).\n",
                     "Об ошибках сообщайте по адресу: tolvane@example.org\n"},
            .built_for_simulated = "собрано для имитируемой платформы\n",
            .built_for_system = "собрано для платформы системы\n",
            .licence = "Лицензия: Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n",
        },
    .requests =
        {
            .domain_not_running = "\n tolvane: В домене должна работать система Vendrix.\n",
            .unknown_suboption = "tolvane: неизвестный подпараметр «colz=ap_id»\n",
            .suboption_without_value = "tolvane: подпараметру «cols» требуется значение\n",
            .unknown_field = "tolvane: неизвестное поле «weight»\n"
                             "tolvane: поле вывода или сортировки должно быть одним из: ap_id, "
                             "r_state,",
            .invalid_value = "tolvane: недопустимое значение «exactly» подпараметра «match».\n",
            .json_with_noheadings =
                "tolvane: подпараметр «noheadings» недопустим вместе с подпараметром «json».\n",
            .unknown_status = "tolvane: неизвестная ошибка управления конфигурацией: SB4\n",
        },
    .platform =
        {
            .poweroff_of_connected = "tolvane: точка подключения занята: SB4 в состоянии "
                                     "connected; сначала выполните disconnect\n",
            .busy = "tolvane: точка подключения занята: SB5: повторите попытку, когда точка "
                    "освободится, или выполните принудительно с -f\n",
            .insert_of_connected = "tolvane: точка подключения в неподходящем для операции "
                                   "состоянии: SB4 в состоянии connected; для insert нужно "
                                   "состояние empty (сначала выполните disconnect и remove)\n",
            .not_a_board = "tolvane: недопустимый запрос: {names} не является платой\n",
            .not_boards = "tolvane: недопустимый запрос: {names} не являются платами\n",
            .no_permission =
                "tolvane: недостаточно прав: у оператора нет прав на домен 9 (audit)\n",
            .no_such_point = "tolvane: нет такой точки подключения: SB9\n",
            .point_of_no_domain = "tolvane: нет такой точки подключения: SB6 не принадлежит ни "
                                  "одному домену; назначьте командой -x assign SB6\n",
            .point_of_another_domain =
                "tolvane: нет такой точки подключения: SB7 принадлежит домену 7 (lab)\n",
            .unknown_function = "tolvane: операция не поддерживается: аппаратная функция "
                                "«reboot» неизвестна; есть функции assign, unassign, poweron и "
                                "poweroff\n",
            .verbose_disconnect = "disconnect SB4: теперь disconnected, unconfigured\n",
        },
    .several_names =
        {
            .refusal = "tolvane: операция конфигурации не удалась: {file}: у файла {count} "
                       "(жёсткие ссылки), и его замена разделила бы их; оставьте файлу одно "
                       "имя (остальные имена могут быть символическими ссылками на него)\n",
            .counted = {{2, "2 имени"}, {5, "5 имён"}, {21, "21 имя"}},
        },
    // The day first in both forms; the month names from the locale.
    .when =
        {
            .march_2020 = " 5 мар  2020",
            .december_2020 = "24 дек  2020",
            .recent =
                [](const struct tm &utc) {
                    const char *const months[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
                    char text[32];
                    std::snprintf(text, sizeof text, "%2d %s %02d:%02d", utc.tm_mday,
                                  months[utc.tm_mon], utc.tm_hour, utc.tm_min);
                    return std::string(text);
                },
        },
    .confirmation =
        {
            .question = "отключить SB4",
            .choices = "(да/нет)? ",
            .answers = {{"да\n", 1, 1}, {"д\n", 1, 1}, {"нет\n", 0, 1}, {"yes\nн\n", 0, 2}},
            .refused = "tolvane: операция не подтверждена оператором: SB4: ответьте «да» в "
                       "терминале или укажите -y\n",
        },
};

// text with its one placeholder key replaced by value.
std::string filled(std::string text, const std::string &key, const std::string &value) {
    const size_t at = text.find(key);
    if (at != std::string::npos)
        text.replace(at, key.size(), value);
    return text;
}

class Locale : public locale_fixture::translation_test,
               public ::testing::WithParamInterface<translation> {
  protected:
    Locale() : translation_test(GetParam().language, GetParam().locale) {}
};

TEST_P(Locale, UsageTextAndCommandLineErrors) {
    const translation &t = GetParam();
    const auto &m = t.command_line;
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, t.usage},
        {{"-d", "3", "-d", "3"}, m.option_twice + t.usage},
        {{"-d", "3", "-q"}, m.invalid_option + t.usage},
        {{"-l", "-d"}, m.missing_argument + t.usage},
        {{"-d", "3", "-l", "-t"}, m.several_actions + t.usage},
        {{"-d", "3", "-c", "connect", "-T", "30", "SB4"},
         t.usage + "\n " + m.timeout_without_retries},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
    EXPECT_LE(widest_line(t.usage), 80u);
}

// --help and --version go through the catalog, line by line; the names of options,
// suboptions and fields stay as the operator types them, the placeholders are the usage
// text's, every line fits 80 columns and every description starts in the same column.
TEST_P(Locale, HelpAndVersion) {
    const translation &t = GetParam();
    const auto &h = t.help_and_version;
    std::vector<std::string> help = h.help;
    help.push_back(t.usage);
    struct {
        const char *option;
        std::vector<std::string> translated;
        std::vector<std::string> english;  // none of it is left
    } cases[] = {
        {"--help",
         help,
         {"Usage:", "Options:", "answer every", "Listing suboptions", "exit statuses",
          "Report bugs", "function", "domain_", "_options", "retry_count", "timeout", "field",
          "value", "=text"}},
        {"--version",
         {TOLVANE_SYSTEM_PLATFORM ? h.built_for_system : h.built_for_simulated,
          "Copyright 2026 the tolvane authors\n", h.licence},
         {"built for", "License:"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        run_outcome res = run({c.option});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        for (const std::string &text : c.translated)
            EXPECT_NE(res.out.find(text), std::string::npos) << text << "\n" << res.out;
        for (const std::string &text : c.english)
            EXPECT_EQ(res.out.find(text), std::string::npos) << text << "\n" << res.out;
        EXPECT_LE(widest_line(res.out), 80u) << res.out;
        EXPECT_EQ(misaligned_descriptions(res.out), std::vector<std::string>{});
    }
}

TEST_P(Locale, ErrorsOfTheRequests) {
    const auto &m = GetParam().requests;
    struct {
        std::vector<std::string> args;
        std::string err_begins;
        int status;
    } cases[] = {
        {{"-d", "lab", "-l"}, m.domain_not_running, 38},
        {{"-d", "3", "-s", "colz=ap_id"}, m.unknown_suboption, 56},
        {{"-d", "3", "-s", "cols"}, m.suboption_without_value, 56},
        {{"-d", "3", "-s", "cols=ap_id:weight"}, m.unknown_field, 56},
        {{"-d", "3", "-s", "select=type(CPU),match=exactly"}, m.invalid_value, 56},
        {{"-d", "3", "-s", "json,noheadings"}, m.json_with_noheadings, 56},
        // A status the library has no text for; the detail text stays as it came.
        {{"-d", "3", "-t", "SB4"}, m.unknown_status, 70},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err.substr(0, c.err_begins.size()), c.err_begins) << res.err;
    }
}

// The simulated platform's status texts, details and messages come from its own catalog;
// only the state words, state commands and function names stay as the operator types them.
// The detail on operands that are no boards takes the singular for one name and the plural
// for a list of them, whatever the last digits of its length (21 and 31 names are a list).
TEST_P(Locale, PlatformTextsAndDetails) {
    const auto &m = GetParam().platform;
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-d", "3", "-y", "-x", "poweroff", "SB4"}, 3, m.poweroff_of_connected},
        {{"-d", "3", "-y", "-c", "disconnect", "SB5"}, 3, m.busy},
        {{"-d", "3", "-y", "-c", "insert", "SB4"}, 7, m.insert_of_connected},
        {{"-d", "3", "-y", "-x", "assign", "XY9"}, 70, filled(m.not_a_board, "{names}", "XY9")},
        {{"-d", "3", "-y", "-x", "assign", "XY9", "SB4", "XY8"},
         70,
         filled(m.not_boards, "{names}", "XY9, XY8")},
        {{"-d", "3", "-y", "-x", "assign", "A1", "A2", "A3", "A4", "A5"},
         70,
         filled(m.not_boards, "{names}", "A1, A2, A3, A4, A5")},
        {assign_of_names(21), 70, filled(m.not_boards, "{names}", names_listed(21))},
        {assign_of_names(31), 70, filled(m.not_boards, "{names}", names_listed(31))},
        {{"-d", "audit", "-y", "-c", "disconnect", "SB8"}, 4, m.no_permission},
        {{"-d", "3", "-l", "SB9"}, 5, m.no_such_point},
        {{"-d", "3", "-t", "SB6"}, 5, m.point_of_no_domain},
        {{"-d", "3", "-y", "-c", "disconnect", "SB7"}, 5, m.point_of_another_domain},
        {{"-d", "3", "-x", "reboot", "SB4"}, 2, m.unknown_function},
        {{"-d", "3", "-v", "-y", "-c", "disconnect", "SB4"}, 0, m.verbose_disconnect},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
}

// A platform file of several names is left as it is; the detail says to give it only one,
// counting the names in the form for their number.
TEST_P(Locale, PlatformFileOfSeveralNamesIsNotReplaced) {
    const auto &m = GetParam().several_names;
    ASSERT_FALSE(m.counted.empty());
    for (const auto &[names, counted] : m.counted) {
        SCOPED_TRACE(names);
        shared_folder f;
        f.write(PLATFORM);
        for (int i = 1; i < names; i++)
            std::filesystem::create_hard_link(f.file(), f.dir / ("name" + std::to_string(i)));
        run_outcome res = run_tolvane(
            in_locale(run_on_file(f.file(), {"-d", "3", "-y", "-c", "disconnect", "SB4"})));
        EXPECT_EQ(res.status, 12);
        EXPECT_EQ(res.err,
                  filled(filled(m.refusal, "{file}", f.file().string()), "{count}", counted));
        EXPECT_EQ(f.read(), PLATFORM);
    }
}

// The time column takes the language's formats from the LC_TIME catalog and the month
// names from the locale; headings stay as they are.
TEST_P(Locale, WhenColumnInTheLanguagesFormat) {
    const auto &m = GetParam().when;
    const time_t recent = std::time(nullptr) - 7200;
    const std::string platform = times_platform(recent);
    struct tm utc;
    ASSERT_NE(gmtime_r(&recent, &utc), nullptr);

    run_outcome res = run({"-d", "3", "-s", "cols=ap_id:status_time"}, platform);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out,
              "Ap_Id                          When\n"
              "SB0                            " +
                  m.march_2020 +
                  "\n"
                  "SB1                            " +
                  m.december_2020 +
                  "\n"
                  "SB2                            " +
                  m.recent(utc) + "\n");
}

// The platform's question and the prompt's words are the language's, and only those words
// answer.
TEST_P(Locale, ConfirmationAtTheTerminal) {
    const auto &m = GetParam().confirmation;
    expect_answers(m.answers, m.question, m.choices, m.refused);
}

INSTANTIATE_TEST_SUITE_P(, Locale, ::testing::Values(GERMAN, RUSSIAN),
                         [](const ::testing::TestParamInfo<translation> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace locale_test
