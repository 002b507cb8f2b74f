// SPDX-License-Identifier: Apache-2.0
// End-to-end tests of the Russian message catalog, run where the catalog is installed: a
// language of three plural forms and of an alphabet beside Latin.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "locale_fixture.h"
#include "platform_folder.h"

namespace locale_russian_test {

namespace {

using locale_fixture::assign_of_names;
using locale_fixture::misaligned_descriptions;
using locale_fixture::names_listed;
using locale_fixture::PLATFORM;
using locale_fixture::times_platform;
using locale_fixture::widest_line;

class LocaleRussian : public locale_fixture::translation_test {
  protected:
    LocaleRussian() : translation_test("ru", "ru_RU.UTF-8") {}
};

// The usage text: the options and the terms ap_id and ap_type as they are, the other
// placeholders in Russian, the lines broken so that each fits 80 columns.
const char *const RUSSIAN_USAGE =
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
    "\t[ap_id|ap_type...]\n\n";

TEST_F(LocaleRussian, UsageTextAndCommandLineErrors) {
    const std::string usage = RUSSIAN_USAGE;
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, usage},
        {{"-d", "3", "-d", "3"}, "tolvane: параметр -d указан более одного раза\n" + usage},
        {{"-d", "3", "-q"}, "tolvane: недопустимый параметр -- «q»\n" + usage},
        {{"-l", "-d"}, "tolvane: параметру требуется аргумент -- «d»\n" + usage},
        {{"-d", "3", "-l", "-t"},
         "tolvane: указано более одного действия (-c, -l, -t, -x)\n" + usage},
        {{"-d", "3", "-c", "connect", "-T", "30", "SB4"},
         usage + "\n tolvane: таймаут задан без повторных попыток\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, 56);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
    EXPECT_LE(widest_line(usage), 80u);
}

// --help and --version go through the catalog, line by line; the names of options,
// suboptions and fields stay as the operator types them, the placeholders are the usage
// text's, every line fits 80 columns and every description starts in the same column.
TEST_F(LocaleRussian, HelpAndVersion) {
    struct {
        const char *option;
        std::vector<std::string> russian;
        std::vector<std::string> english;  // none of it is left
    } cases[] = {
        {"--help",
         {RUSSIAN_USAGE, "\nПараметры:\n",
          " -c ФУНКЦИЯ               изменить состояние: insert, remove, connect,\n",
          " -d НОМЕР_ДОМЕНА|МЕТКА_ДОМЕНА\n                          домен",
          " -o АППАРАТНЫЕ_ПАРАМЕТРЫ ", " -r ПОВТОРЫ ", " -s ПАРАМЕТРЫ_СПИСКА ", " -T ТАЙМАУТ ",
          " -x АППАРАТНАЯ_ФУНКЦИЯ ", " -y                       отвечать «да» на все вопросы\n",
          "\nПодпараметры списка (-s):\n", " cols=ПОЛЕ[:...] ", " delim=ТЕКСТ ",
          " select=ИМЯ(ЗНАЧЕНИЕ)[:...]\n", " ap_id, r_state, o_state, condition,",
          "\nКоды завершения и примеры описаны в tolvane(8).\n",
          "Об ошибках сообщайте по адресу: tolvane@example.org\n"},
         {"Usage:", "Options:", "answer every", "Listing suboptions", "exit statuses",
          "Report bugs", "function", "domain_", "_options", "retry_count", "timeout", "field",
          "value", "=text"}},
        {"--version",
         {TOLVANE_SYSTEM_PLATFORM ? "собрано для платформы системы\n"
                                  : "собрано для имитируемой платформы\n",
          "Copyright 2026 the tolvane authors\n",
          "Лицензия: Apache-2.0 <https://www.apache.org/licenses/LICENSE-2.0>\n"},
         {"built for", "License:"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        run_outcome res = run({c.option});
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.err, "");
        for (const std::string &text : c.russian)
            EXPECT_NE(res.out.find(text), std::string::npos) << text << "\n" << res.out;
        for (const std::string &text : c.english)
            EXPECT_EQ(res.out.find(text), std::string::npos) << text << "\n" << res.out;
        EXPECT_LE(widest_line(res.out), 80u) << res.out;
        EXPECT_EQ(misaligned_descriptions(res.out), std::vector<std::string>{});
    }
}

TEST_F(LocaleRussian, ErrorsOfTheRequests) {
    struct {
        std::vector<std::string> args;
        std::string err_begins;  // the listing errors go on with more lines
        int status;
    } cases[] = {
        {{"-d", "lab", "-l"}, "\n tolvane: В домене должна работать система Vendrix.\n", 38},
        {{"-d", "3", "-s", "colz=ap_id"}, "tolvane: неизвестный подпараметр «colz=ap_id»\n", 56},
        {{"-d", "3", "-s", "cols"}, "tolvane: подпараметру «cols» требуется значение\n", 56},
        {{"-d", "3", "-s", "cols=ap_id:weight"},
         "tolvane: неизвестное поле «weight»\n"
         "tolvane: поле вывода или сортировки должно быть одним из: ap_id, r_state,",
         56},
        {{"-d", "3", "-s", "select=type(CPU),match=exactly"},
         "tolvane: недопустимое значение «exactly» подпараметра «match».\n",
         56},
        {{"-d", "3", "-s", "json,noheadings"},
         "tolvane: подпараметр «noheadings» недопустим вместе с подпараметром «json».\n",
         56},
        // A status the library has no text for; the detail text stays as it came.
        {{"-d", "3", "-t", "SB4"},
         "tolvane: неизвестная ошибка управления конфигурацией: SB4\n",
         70},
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
TEST_F(LocaleRussian, PlatformTextsAndDetails) {
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-d", "3", "-y", "-x", "poweroff", "SB4"},
         3,
         "tolvane: точка подключения занята: SB4 в состоянии connected; сначала выполните "
         "disconnect\n"},
        {{"-d", "3", "-y", "-c", "disconnect", "SB5"},
         3,
         "tolvane: точка подключения занята: SB5: повторите попытку, когда точка освободится, "
         "или выполните принудительно с -f\n"},
        {{"-d", "3", "-y", "-c", "insert", "SB4"},
         7,
         "tolvane: точка подключения в неподходящем для операции состоянии: SB4 в состоянии "
         "connected; для insert нужно состояние empty (сначала выполните disconnect и "
         "remove)\n"},
        {{"-d", "3", "-y", "-x", "assign", "XY9"},
         70,
         "tolvane: недопустимый запрос: XY9 не является платой\n"},
        {{"-d", "3", "-y", "-x", "assign", "XY9", "SB4", "XY8"},
         70,
         "tolvane: недопустимый запрос: XY9, XY8 не являются платами\n"},
        {{"-d", "3", "-y", "-x", "assign", "A1", "A2", "A3", "A4", "A5"},
         70,
         "tolvane: недопустимый запрос: A1, A2, A3, A4, A5 не являются платами\n"},
        {assign_of_names(21), 70,
         "tolvane: недопустимый запрос: " + names_listed(21) + " не являются платами\n"},
        {assign_of_names(31), 70,
         "tolvane: недопустимый запрос: " + names_listed(31) + " не являются платами\n"},
        {{"-d", "3", "-l", "SB9"}, 5, "tolvane: нет такой точки подключения: SB9\n"},
        {{"-d", "3", "-t", "SB6"},
         5,
         "tolvane: нет такой точки подключения: SB6 не принадлежит ни одному домену; "
         "назначьте командой -x assign SB6\n"},
        {{"-d", "3", "-y", "-c", "disconnect", "SB7"},
         5,
         "tolvane: нет такой точки подключения: SB7 принадлежит домену 7 (lab)\n"},
        {{"-d", "3", "-x", "reboot", "SB4"},
         2,
         "tolvane: операция не поддерживается: аппаратная функция «reboot» неизвестна; есть "
         "функции assign, unassign, poweron и poweroff\n"},
        {{"-d", "audit", "-y", "-c", "disconnect", "SB8"},
         4,
         "tolvane: недостаточно прав: у оператора нет прав на домен 9 (audit)\n"},
        {{"-d", "3", "-v", "-y", "-c", "disconnect", "SB4"},
         0,
         "disconnect SB4: теперь disconnected, unconfigured\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_outcome res = run(c.args);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.err, c.err);
        EXPECT_EQ(res.out, "");
    }
}

// A platform file of several names is left as it is; the detail counts the names in the
// form for their number.
TEST_F(LocaleRussian, PlatformFileOfSeveralNamesIsNotReplaced) {
    struct {
        int names;
        const char *counted;
    } cases[] = {{2, "2 имени"}, {5, "5 имён"}, {21, "21 имя"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names);
        shared_folder f;
        f.write(PLATFORM);
        for (int i = 1; i < c.names; i++)
            std::filesystem::create_hard_link(f.file(), f.dir / ("name" + std::to_string(i)));
        run_outcome res = run_tolvane(
            in_locale(run_on_file(f.file(), {"-d", "3", "-y", "-c", "disconnect", "SB4"})));
        EXPECT_EQ(res.status, 12);
        EXPECT_EQ(res.err, "tolvane: операция конфигурации не удалась: " + f.file().string() +
                               ": у файла " + c.counted +
                               " (жёсткие ссылки), и его замена разделила бы их; оставьте "
                               "файлу одно имя (остальные имена могут быть символическими "
                               "ссылками на него)\n");
        EXPECT_EQ(f.read(), PLATFORM);
    }
}

// The time column takes the Russian formats from the LC_TIME catalog, day first, and the
// month names from the locale; headings stay as they are.
TEST_F(LocaleRussian, WhenColumnInRussianFormat) {
    const time_t recent = std::time(nullptr) - 7200;
    const std::string platform = times_platform(recent);
    struct tm utc;
    ASSERT_NE(gmtime_r(&recent, &utc), nullptr);
    const char *const months[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                  "июл", "авг", "сен", "окт", "ноя", "дек"};
    char recent_text[32];
    std::snprintf(recent_text, sizeof recent_text, "%2d %s %02d:%02d", utc.tm_mday,
                  months[utc.tm_mon], utc.tm_hour, utc.tm_min);

    run_outcome res = run({"-d", "3", "-s", "cols=ap_id:status_time"}, platform);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out,
              "Ap_Id                          When\n"
              "SB0                             5 мар  2020\n"
              "SB1                            24 дек  2020\n"
              "SB2                            " +
                  std::string(recent_text) + "\n");
}

// The platform's question and the prompt's words are Russian, and only those words answer.
TEST_F(LocaleRussian, ConfirmationAtTheTerminal) {
    expect_answers(
        {
            {"да\n", 1, 1},
            {"д\n", 1, 1},
            {"нет\n", 0, 1},
            {"yes\nн\n", 0, 2},
        },
        "отключить SB4", "(да/нет)? ",
        "tolvane: операция не подтверждена оператором: SB4: ответьте «да» в терминале "
        "или укажите -y\n");
}

}  // namespace

}  // namespace locale_russian_test
