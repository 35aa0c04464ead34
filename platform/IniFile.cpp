/*
 * Keeps the settings file as a list of lines, each with its own line ending, so a write can change
 * one key and leave every other line byte for byte. Reads scan that snapshot for a section and a
 * key, matched without regard to case. Only spaces and tabs around names and values are dropped.
 * Writes reload first, edit the list in memory and write the whole text through QSaveFile.
 */
#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

#include <QSaveFile>

namespace platform {

namespace {

std::string_view trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The name of a "[name]" line, or false when the line is no section line.
bool sectionName(std::string_view line, std::string_view& name)
{
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    const auto close = line.find(']');
    // Without a "]" the rest of the line is the name, so "[Video" gives "Video". Any text after
    // "]" is ignored.
    name = trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The key and value of a "key=value" line, or false when the line has no equals sign.
bool keyAndValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    // Only the first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    key = trim(line.substr(0, equals));
    value = trim(line.substr(equals + 1));
    return true;
}

std::string_view unquote(std::string_view value)
{
    // Only a matching pair is stripped: 'x' gives x, while a value opening with one quote kind and
    // closing with the other stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) { reload(); }

std::vector<IniFile::Line> IniFile::parse(const std::string& contents)
{
    std::vector<Line> lines;
    forEachLine(contents, [&](std::string_view text, std::string_view ending) {
        lines.push_back({std::string(text), std::string(ending)});
    });
    return lines;
}

void IniFile::reload()
{
    std::string contents;
    lines_ = readWholeFile(path_, contents) ? parse(contents) : std::vector<Line>{};
}

bool IniFile::findValue(const std::string& section, const std::string& key, std::string& value) const
{
    // Keys before any section header belong to none. Every section with the name is searched, and
    // the first matching key in file order wins.
    bool inSection = false;
    for (const auto& line : lines_) {
        std::string_view name;
        if (sectionName(line.text, name)) {
            inSection = equalsIgnoreCase(name, section);
            continue;
        }
        std::string_view lineKey, lineValue;
        if (inSection && keyAndValue(line.text, lineKey, lineValue) && equalsIgnoreCase(lineKey, key)) {
            value.assign(cutUtf8(unquote(lineValue), kMaxValueBytes));
            return true;
        }
    }
    return false;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& fallback) const
{
    std::string value;
    return findValue(section, key, value) ? value : fallback;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int fallback) const
{
    std::string text;
    int value = 0;
    // A value that does not parse as an integer gives the fallback, the same as a missing key.
    if (findValue(section, key, text) && parseIniInteger(text, value))
        return value;
    return fallback;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    // A line break would end the value early and turn the rest into lines of their own.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw FileWriteError(path_);
    // Reloading first keeps changes made to the file since the last read, so only this key is
    // replaced.
    reload();
    // New lines copy the first line's ending, so a "\r\n" file stays "\r\n". An empty file, or one
    // whose only line has no break, gets "\n".
    const std::string ending = lines_.empty() || lines_.front().ending.empty() ? std::string("\n") : lines_.front().ending;
    const Line keyLine{key + "=" + value, ending};

    // Find the section and, inside it, the key or the place after the section's last non-blank line.
    std::ptrdiff_t sectionLine = -1;
    std::ptrdiff_t insertAt = -1;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (sectionName(lines_[i].text, name)) {
            // The scan stops at the first header after the matching section. A later section with
            // the same name is never written, although reads search it.
            if (sectionLine >= 0)
                break;
            if (equalsIgnoreCase(name, section)) {
                sectionLine = std::ptrdiff_t(i);
                insertAt = sectionLine + 1;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        std::string_view lineKey, lineValue;
        if (keyAndValue(lines_[i].text, lineKey, lineValue) && equalsIgnoreCase(lineKey, key)) {
            lines_[i].text = keyLine.text;
            insertAt = -1;
            break;
        }
        // insertAt follows the last non-blank line, so a new key goes before the blank lines that
        // part sections. For [A], x=1, blank, [B] the key lands at index 2, right after x=1.
        if (!trim(lines_[i].text).empty())
            insertAt = std::ptrdiff_t(i) + 1;
    }

    // insertAt is -1 only when the key was replaced in place. A section found without the key gets
    // an insert; a missing section is appended with its key.
    if (sectionLine < 0 || insertAt >= 0) {
        const auto at = sectionLine < 0 ? lines_.size() : std::size_t(insertAt);
        if (at == lines_.size() && !lines_.empty() && lines_.back().ending.empty())
            lines_.back().ending = ending; // the old last line gets the break the new line needs
        if (sectionLine < 0) {
            lines_.push_back({"[" + section + "]", ending});
            lines_.push_back(keyLine);
        } else {
            lines_.insert(lines_.begin() + insertAt, keyLine);
        }
    }

    std::string contents;
    for (const auto& line : lines_)
        contents += line.text + line.ending;

    QSaveFile file(qs(path_));
    const bool written = file.open(QIODevice::WriteOnly)
        && file.write(contents.data(), qint64(contents.size())) == qint64(contents.size())
        && file.commit();
    // On failure lines_ already holds the change, so reads see it until the next reload.
    if (!written)
        throw FileWriteError(path_);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value)
{
    writeString(section, key, std::to_string(value));
}

} // namespace platform
