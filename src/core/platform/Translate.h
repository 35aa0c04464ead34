#pragma once
// The program speaks Japanese where the user's locale is Japanese or none is set (C, POSIX, unset), and
// English everywhere else. Its texts are written in Japanese in the code, as
//   platform::translated("Context", "日本語の文")
// and translations/velmora_<language>.ts holds what they become; lupdate finds the texts through the
// alias "translate+=translated" (the build's update_translations target), lrelease makes the .qm files
// the program loads from its own folder. Qt's own dialogs get Qt's translation for the user's language.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Language { Japanese, English };

// The language for these locale variables (the values of LC_ALL, LC_MESSAGES, LANG and LANGUAGE; empty
// when unset), by the order the C library gives them.
Language languageFor(std::string_view lcAll, std::string_view lcMessages, std::string_view lang, std::string_view language);
// The same for this process's environment.
Language userLanguage();
// The language code of the user's locale for Qt's own translations ("ja" where none is set).
std::string qtLanguageCode();

// Installs the program's translation (from programFolder) and Qt's own for the user's language. Returns
// the translation files it loaded.
std::vector<std::string> installTranslations(const std::string& programFolder);

// The text in the user's language (UTF-8). The source is the Japanese text.
std::string translated(const char* context, const char* source);
// "%1".."%9" in a text replaced by the arguments, byte for byte (a path need not be UTF-8).
std::string withArgs(std::string text, std::initializer_list<std::string_view> arguments);

} // namespace platform
