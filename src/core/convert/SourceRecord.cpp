/*
 * Turns a SourceRecord into text made of length-prefixed parts and back, and decides whether a
 * record still fits the input the run opened. writeSourceRecord writes a fixed first line, then
 * the path and file parts, the fields part when there is a count, and the probe part.
 * readSourceRecord takes the parts off one at a time with takePart and reads the file and fields
 * values as name=number lists in a fixed order. It refuses an unknown or repeated part, and a
 * record without path, file or probe, or with an empty path. recordOfOpened keeps a record only
 * while describes matches the opened input, and expectedResult reads the probe answer of what is
 * kept.
 */
#include "core/convert/SourceRecord.h"

#include <array>
#include <charconv>
#include <utility>

namespace convert {

namespace {

// readSourceRecord refuses any text that does not begin with this exact line, its newline
// included.
constexpr std::string_view kRecordStart = "velmora-source-record\n";

// Every part is "<name> <length>\n", that many bytes, then "\n": a path or an answer may hold anything.
void writePart(std::string& text, std::string_view name, std::string_view value)
{
    // For example, name "path" and value "a b" give "path 3\na b\n". Because of the length,
    // takePart can skip the value without searching for a separator, so blanks and newlines inside
    // it come back unchanged.
    text.append(name).append(" ").append(std::to_string(value.size())).append("\n").append(value).append("\n");
}

template <typename Number>
bool readNumber(std::string_view text, Number& into)
{
    // The whole text must be the number: for "12x" the end stops at 'x' and the read fails, and an
    // empty text is refused as well.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "name=value name=value ...": the values in the order of `names`, each present once.
template <std::size_t N>
bool readNamedNumbers(std::string_view text, const std::array<std::string_view, N>& names, std::array<std::int64_t, N>& values)
{
    for (std::size_t i = 0; i < N; ++i) {
        const std::string_view expected = names[i];
        // Each expected name must stand at the front, followed by '=', so a name missing or out of
        // order fails. With names {"a","b"}, "a=1 b=2" reads 1 then 2, but "b=2 a=1" fails at the
        // first name.
        if (text.size() < expected.size() + 1 || text.substr(0, expected.size()) != expected || text[expected.size()] != '=')
            return false;
        text.remove_prefix(expected.size() + 1);
        // The number runs to the next blank; after the last value there is none, and npos makes
        // the remove_prefix below take the rest.
        const auto blank = text.find(' ');
        if (!readNumber(text.substr(0, blank), values[i]))
            return false;
        text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    }
    // Anything after the last expected value fails the read, so a list with more names than
    // expected is refused.
    return text.empty();
}

template <std::size_t N>
std::string namedNumbers(const std::array<std::string_view, N>& names, const std::array<std::int64_t, N>& values)
{
    std::string text;
    for (std::size_t i = 0; i < N; ++i)
        text.append(i ? " " : "").append(names[i]).append("=").append(std::to_string(values[i]));
    return text;
}

// fileNumbers and fileFrom map these names by index, so the order of the three must stay the same.
constexpr std::array<std::string_view, 7> kFileNames{"device", "inode", "size", "mtime", "mtime-ns", "ctime", "ctime-ns"};

std::array<std::int64_t, 7> fileNumbers(const platform::FileState& f)
{
    return {std::int64_t(f.device), std::int64_t(f.inode), f.size, f.mtimeSeconds, f.mtimeNanoseconds, f.ctimeSeconds, f.ctimeNanoseconds};
}

platform::FileState fileFrom(const std::array<std::int64_t, 7>& n)
{
    return {std::uint64_t(n[0]), std::uint64_t(n[1]), n[2], n[3], long(n[4]), n[5], long(n[6])};
}

// FieldCount's members by name; a member added there is added here.
constexpr std::array<std::pair<std::string_view, int FieldCount::*>, 9> kFieldMembers{{
    {"top", &FieldCount::topFirst},
    {"bottom", &FieldCount::bottomFirst},
    {"progressive", &FieldCount::progressive},
    {"undetermined", &FieldCount::undetermined},
    {"repeated-top", &FieldCount::repeatedTop},
    {"repeated-bottom", &FieldCount::repeatedBottom},
    {"not-repeated", &FieldCount::notRepeated},
    {"one-sided-top", &FieldCount::oneSidedTopFirst},
    {"one-sided-bottom", &FieldCount::oneSidedBottomFirst},
}};

// Built from kFieldMembers, so the names and order of the fields part come from that one table.
constexpr std::array<std::string_view, kFieldMembers.size()> fieldNames()
{
    std::array<std::string_view, kFieldMembers.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kFieldMembers[i].first;
    return names;
}

std::string fieldsText(const FieldCount& count)
{
    std::array<std::int64_t, kFieldMembers.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = count.*kFieldMembers[i].second;
    return namedNumbers(fieldNames(), values);
}

std::optional<FieldCount> readFields(std::string_view text)
{
    std::array<std::int64_t, kFieldMembers.size()> values{};
    if (!readNamedNumbers(text, fieldNames(), values))
        return std::nullopt;
    FieldCount count;
    for (std::size_t i = 0; i < values.size(); ++i)
        count.*kFieldMembers[i].second = int(values[i]);
    return count;
}

// Takes the next part off the front of `text`; false when there is none whole.
bool takePart(std::string_view& text, std::string_view& name, std::string_view& value)
{
    // The header line "<name> <length>" ends at the first newline, and the name is whatever comes
    // before its first blank.
    const auto lineEnd = text.find('\n');
    const auto blank = text.substr(0, lineEnd).find(' ');
    std::size_t length = 0;
    // The checks are chained with ||, so the size test runs before text[lineEnd + 1 + length] is
    // read. Trace: "probe 2\n{}\n" gives lineEnd 7, blank 5, length 2 and value "{}", and 11 bytes
    // are removed.
    if (lineEnd == std::string_view::npos || blank == std::string_view::npos ||
        !readNumber(text.substr(blank + 1, lineEnd - blank - 1), length) || text.size() - lineEnd - 1 < length + 1 ||
        text[lineEnd + 1 + length] != '\n')
        return false;
    name = text.substr(0, blank);
    value = text.substr(lineEnd + 1, length);
    text.remove_prefix(lineEnd + 1 + length + 1);
    return true;
}

} // namespace

std::string writeSourceRecord(const SourceRecord& record)
{
    std::string text(kRecordStart);
    writePart(text, "path", record.path);
    writePart(text, "file", namedNumbers(kFileNames, fileNumbers(record.file)));
    // The fields part is optional. The writer emits the parts in a fixed order, but the reader
    // accepts them in any order.
    if (record.fields)
        writePart(text, "fields", fieldsText(*record.fields));
    writePart(text, "probe", record.probeAnswer);
    return text;
}

std::optional<SourceRecord> readSourceRecord(std::string_view text)
{
    if (!text.starts_with(kRecordStart))
        return std::nullopt;
    text.remove_prefix(kRecordStart.size());
    SourceRecord record;
    // These flags refuse a second copy of a part. For fields, the optional itself serves as the
    // flag.
    bool path = false, file = false, probe = false;
    std::string_view name, value;
    while (!text.empty()) {
        if (!takePart(text, name, value))
            return std::nullopt;
        if (name == "path" && !path) {
            record.path = std::string(value);
            path = true;
        } else if (name == "file" && !file) {
            std::array<std::int64_t, kFileNames.size()> numbers{};
            if (!readNamedNumbers(value, kFileNames, numbers))
                return std::nullopt;
            record.file = fileFrom(numbers);
            file = true;
        } else if (name == "fields" && !record.fields) {
            // A fields value that cannot be read fails the whole record; the count is not simply
            // dropped.
            record.fields = readFields(value);
            if (!record.fields)
                return std::nullopt;
        } else if (name == "probe" && !probe) {
            record.probeAnswer = std::string(value);
            probe = true;
        } else {
            return std::nullopt; // a part twice, or one this program does not write
        }
    }
    // Path, file and probe must each be present, even when the probe answer is empty.
    if (!path || !file || !probe || record.path.empty())
        return std::nullopt;
    return record;
}

bool describes(const SourceRecord& record, const std::string& path, const platform::FileState& now)
{
    // The path must match byte for byte, and the current file state must equal the recorded one.
    return record.path == path && record.file == now;
}

std::optional<SourceRecord> recordOfOpened(std::optional<SourceRecord> record, const platform::InputFile& input)
{
    // A missing record stays missing. A present one is kept only while the input is open and its
    // own path and state still match the record.
    if (record && (!input.opened() || !describes(*record, input.path(), input.state())))
        return std::nullopt;
    return record;
}

ExpectedResult expectedResult(const std::optional<SourceRecord>& record)
{
    // With no record, or no facts read from its answer, the result is a default ExpectedResult.
    // Otherwise it holds the kept length in seconds and whether keptSound returned anything.
    const auto facts = record ? readMediaFacts(record->probeAnswer) : std::nullopt;
    return facts ? ExpectedResult{keptSeconds(*facts), keptSound(*facts) != nullptr} : ExpectedResult{};
}

} // namespace convert
