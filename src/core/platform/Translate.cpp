/*
 * Picks the program's language and Qt's from the locale variables and loads the matching
 * translations into the Qt application. spokenLanguage is the one rule both userLanguage and
 * qtLanguageCode use. The first set variable among LC_ALL, LC_MESSAGES and LANG gives a language
 * code, and the first entry of LANGUAGE may override it. installTranslations needs a
 * QCoreApplication to exist, since each translator is parented to it. withArgs fills %1..%9
 * placeholders in a translated text.
 */
#include "core/platform/Translate.h"

#include "core/platform/Text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>

namespace platform {

namespace {

std::string_view variable(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to an empty value reads the same as an unset one.
    return value ? std::string_view(value) : std::string_view();
}

// "ja_JP.UTF-8" -> "ja"; "C.UTF-8", "POSIX" -> "" (no language).
std::string languageOf(std::string_view locale)
{
    // The code ends at the first territory, codeset, modifier or list separator: "ja_JP.UTF-8"
    // gives "ja", and "" gives "".
    const std::size_t end = locale.find_first_of("_.@:");
    const std::string_view code = locale.substr(0, end);
    if (code.empty() || code == "C" || code == "POSIX")
        return {};
    return std::string(code);
}

// The locale that decides the messages: the first of LC_ALL, LC_MESSAGES, LANG that is set.
std::string_view messagesLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang)
{
    for (const std::string_view value : {lcAll, lcMessages, lang})
        if (!value.empty())
            return value;
    return {};
}

// The language to speak, by its code ("" for none: the C locale).
std::string spokenLanguage(std::string_view lcAll, std::string_view lcMessages, std::string_view lang, std::string_view language)
{
    const std::string chosen = languageOf(messagesLocale(lcAll, lcMessages, lang));
    // LANGUAGE, a list of preferences, counts only where a locale with a language is set.
    if (chosen.empty() || language.empty())
        return chosen;
    // Only LANGUAGE's first entry is read, so "fr:de" gives "fr"; a first entry of "C" or an empty
    // one falls back to the locale's language.
    const std::string preferred = languageOf(language.substr(0, language.find(':')));
    return preferred.empty() ? chosen : preferred;
}

} // namespace

Language languageFor(std::string_view lcAll, std::string_view lcMessages, std::string_view lang, std::string_view language)
{
    const std::string code = spokenLanguage(lcAll, lcMessages, lang, language);
    // No language, as in the C locale, counts as Japanese; every code but "ja" ("fr", "en") gives
    // English.
    return code.empty() || code == "ja" ? Language::Japanese : Language::English;
}

Language userLanguage()
{
    return languageFor(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), variable("LANGUAGE"));
}

std::string qtLanguageCode()
{
    const std::string code = spokenLanguage(variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG"), variable("LANGUAGE"));
    // For Qt, no language means Japanese, so qtbase_ja is loaded in the C locale.
    return code.empty() ? "ja" : code;
}

std::vector<std::string> installTranslations(const std::string& programFolder)
{
    std::vector<std::string> loaded;
    const auto install = [&loaded](const QString& name, const QString& folder) {
        // Each translator is owned by the application object and outlives this call; one that
        // fails to load or install is deleted at once, so only installed files are returned.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
            loaded.push_back(ss(translator->filePath()));
        else
            delete translator;
    };
    // Only English speakers load velmora_en, since the Japanese text is the source.
    if (userLanguage() == Language::English)
        install(QStringLiteral("velmora_en"), qs(programFolder));
    // Qt's own texts are English: other languages have a translation of them.
    if (const std::string code = qtLanguageCode(); code != "en")
        install(QStringLiteral("qtbase_") + qs(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return loaded;
}

std::string translated(const char* context, const char* source)
{
    return ss(QCoreApplication::translate(context, source));
}

std::string withArgs(std::string text, std::initializer_list<std::string_view> arguments)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Only %1 to %9 with a matching argument are replaced; "%0", a lone "%" or "%3" with two
        // arguments stay as written. The digit after % is read alone, so "%10" becomes argument 1
        // followed by "0". Inserted arguments are not scanned again.
        if (text[i] == '%' && next >= '1' && next <= '9' && std::size_t(next - '1') < arguments.size()) {
            result += *(arguments.begin() + (next - '1'));
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace platform
