// The program's language by locale: Japanese for Japanese locales and none (C, POSIX, unset), English for
// every other; the English translation and Qt's own for the user's language loaded from where they lie;
// every text in the English translation translated, with the same places for its arguments.

#include "core/convert/ResultCheck.h"
#include "core/platform/Translate.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

using platform::Language;

namespace {

void removeTranslations()
{
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

std::string fileNames(const std::vector<std::string>& paths)
{
    std::string names;
    for (const auto& path : paths)
        names += (names.empty() ? "" : " ") + std::filesystem::path(path).filename().string();
    return names;
}

} // namespace

TEST(Translate, LanguageOfTheLocale)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        Language expected;
    };
    const Case cases[] = {
        {"", "", "ja_JP.UTF-8", "", Language::Japanese},
        {"", "", "ja_JP.eucJP", "", Language::Japanese},
        {"", "", "", "", Language::Japanese},            // nothing set
        {"", "", "C", "", Language::Japanese},
        {"", "", "C.UTF-8", "", Language::Japanese},
        {"", "", "POSIX", "", Language::Japanese},
        {"", "", "C", "en_US:en", Language::Japanese},   // LANGUAGE counts only beside a real locale
        {"", "", "en_US.UTF-8", "", Language::English},
        {"", "", "de_DE.UTF-8", "", Language::English},
        {"", "", "en_GB", "", Language::English},
        {"", "", "ja_JP.UTF-8", "en_US:en", Language::English},
        {"", "", "en_US.UTF-8", "ja:en", Language::Japanese},
        {"C.UTF-8", "", "en_US.UTF-8", "", Language::Japanese}, // LC_ALL first
        {"fr_FR.UTF-8", "", "ja_JP.UTF-8", "", Language::English},
        {"", "ja_JP.UTF-8", "en_US.UTF-8", "", Language::Japanese}, // then LC_MESSAGES
        {"", "en_US.UTF-8", "ja_JP.UTF-8", "", Language::English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::languageFor(c.lcAll, c.lcMessages, c.lang, c.language), c.expected)
            << c.lcAll << "|" << c.lcMessages << "|" << c.lang << "|" << c.language;
}

TEST(Translate, LoadsTheProgramsAndQtsTranslations)
{
    // From the program folder the build made: its own English, and Qt's translation for the dialogs.
    struct Case {
        std::optional<std::string> lang;
        const char* loaded;
        const char* message; // the converter's "見つかりません: %1" in that language
        const char* reason;  // a file's reason, through the code that gives it
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "qtbase_ja.qm", "見つかりません: %1", "入力の一部 (4.0 / 8.0 秒) しか変換できませんでした"},
        {std::nullopt, "qtbase_ja.qm", "見つかりません: %1", "入力の一部 (4.0 / 8.0 秒) しか変換できませんでした"},
        {"C", "qtbase_ja.qm", "見つかりません: %1", "入力の一部 (4.0 / 8.0 秒) しか変換できませんでした"},
        {"en_US.UTF-8", "velmora_en.qm", "not found: %1", "only part of the input could be converted (4.0 / 8.0 s)"},
        {"de_DE.UTF-8", "velmora_en.qm qtbase_de.qm", "not found: %1", "only part of the input could be converted (4.0 / 8.0 s)"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("LC_ALL", std::nullopt);
        environment.set("LC_MESSAGES", std::nullopt);
        environment.set("LANGUAGE", std::nullopt);
        environment.set("LANG", c.lang);
        const auto loaded = platform::installTranslations(VELMORA_PROGRAM_DIR);
        EXPECT_EQ(fileNames(loaded), c.loaded) << c.lang.value_or("(unset)");
        EXPECT_EQ(platform::translated("velmora-convert", "見つかりません: %1"), c.message) << c.lang.value_or("(unset)");
        EXPECT_EQ(convert::truncatedInputReason(4.0, 8.0), c.reason) << c.lang.value_or("(unset)");
        removeTranslations();
    }
}

TEST(Translate, ArgumentsGoInByteForByte)
{
    // A path that is not UTF-8 stays as it is; a "%" in an argument is not read as a place.
    const std::string latin1Name = "/v/caf\xE9.avi";
    EXPECT_EQ(platform::withArgs("ファイル %1 は開けません", {latin1Name}), "ファイル " + latin1Name + " は開けません");
    EXPECT_EQ(platform::withArgs("%2 -> %1", {"a%2", "b"}), "b -> a%2");
    EXPECT_EQ(platform::withArgs("100% %1 %3", {"x"}), "100% x %3");
}

TEST(Translate, EveryEnglishTextIsThereWithItsArguments)
{
    // A text left unfinished would show in Japanese to an English user; a lost "%2" would drop a path.
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/translations/velmora_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto places = [](const QString& text) {
        std::set<QString> found;
        for (const auto& match : QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(text))
            found.insert(match.captured());
        return found;
    };
    QXmlStreamReader ts(&file);
    QString context, source;
    int messages = 0;
    while (!ts.atEnd()) {
        if (ts.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (ts.name() == u"name")
            context = ts.readElementText();
        else if (ts.name() == u"source")
            source = ts.readElementText();
        else if (ts.name() == u"translation") {
            const QString kind = ts.attributes().value(QStringLiteral("type")).toString();
            const QString english = ts.readElementText();
            const std::string where = QString(context + QStringLiteral(" | ") + source).toStdString();
            EXPECT_TRUE(kind.isEmpty()) << kind.toStdString() << ": " << where;
            EXPECT_FALSE(english.isEmpty()) << where;
            EXPECT_EQ(places(english), places(source)) << where;
            ++messages;
        }
    }
    EXPECT_FALSE(ts.hasError()) << ts.errorString().toStdString();
    EXPECT_GT(messages, 0);
}
