#pragma once
// UTF-8 text and path helpers. Positions count bytes; a multibyte sequence is never split, and since
// no byte of a UTF-8 sequence can be '/' or '.', a separator found by a byte scan is always real.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string ss(const QString& text) { return text.toStdString(); }

// The folder part of a path, without its trailing separator; the root keeps its "/". "" when there is none.
std::string extractFileDir(std::string_view path);
// The last element of a path.
std::string extractFileName(std::string_view path);
// The extension with its dot, from the last dot after the last separator; "" when there is none.
std::string extractFileExt(std::string_view path);
// The path with its extension replaced (or the new one appended when it has none).
std::string changeFileExt(std::string_view path, std::string_view extension);
// The path without any trailing "/"; the root stays "/".
std::string withoutTrailingSeparators(std::string_view path);
// Joins a folder and a name with one "/" (the root adds none).
std::string joinPath(std::string_view folder, std::string_view name);

// The running program file, links resolved (from /proc/self/exe), and its folder.
std::string programFile();
std::string programFolder();

// Cuts a text to at most maxBytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

// Splits a line into columns by the comma-text rule: blanks and control characters separate columns
// as commas do, a double-quoted column keeps them, and a doubled quote inside stands for one quote.
std::vector<std::string> splitCommaText(std::string_view line);

// "%d" with an optional sign; std::nullopt-like behaviour is expressed by the bool.
bool parseDecimal(std::string_view text, int& value);
// The settings file's integers: decimal, or hexadecimal after "0x"/"0X" when longer than two characters.
bool parseIniInteger(std::string_view text, int& value);

// The text without the blanks (spaces and tabs) at its start and its end.
std::string_view trimBlanks(std::string_view text);

// ASCII case-insensitive equality (section and key names).
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// A name (or a line that may hold one) as a terminal or the run's log shows it: control characters, DEL,
// C1 controls and bytes that are not valid UTF-8 become escapes ("\e", "\n", "\r", "\t", "\xNN" for each
// byte), and a backslash is doubled so that no escape can be forged. Any other valid UTF-8 stays as it is.
// Whatever a file is called, it can then neither send the terminal a control sequence nor start a line.
std::string printable(std::string_view text);
// A text of several lines whose line breaks are its own (a message naming a path): each line printable.
std::string printableLines(std::string_view text);

} // namespace platform
