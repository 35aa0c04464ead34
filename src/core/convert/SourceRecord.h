#pragma once
// What is known of one input, handed on from whoever learnt it to whoever needs it next: the run's probe
// to the encoder adapter, the adapter's first pass to its second. It names the file as it was examined (its
// path, device, inode, size and times), so that it is taken only while the file being read is still that
// file: one replaced since, even by a file of the same size and time, is examined again.

#include "core/convert/EncodePlan.h"
#include "core/platform/InputFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace convert {

struct SourceRecord {
    std::string path; // the input as the program named it
    platform::FileState file;
    std::string probeAnswer; // the probe's answer (ffprobe's JSON); empty when it was not probed
    std::optional<FieldCount> fields; // idet's count, where it ran
    bool operator==(const SourceRecord&) const = default;
};

// The record as text (any bytes in the path and the answer), and back; nothing for a text that is no
// whole record.
std::string writeSourceRecord(const SourceRecord& record);
std::optional<SourceRecord> readSourceRecord(std::string_view text);

// Whether the record was made of `path` as the file is `now`.
bool describes(const SourceRecord& record, const std::string& path, const platform::FileState& now);

// The record while it describes the input the run opened; nothing for one it did not open.
std::optional<SourceRecord> recordOfOpened(std::optional<SourceRecord> record, const platform::InputFile& input);

// What a result of the input must be, by its record's probe: the longest stream it keeps, and its sound.
ExpectedResult expectedResult(const std::optional<SourceRecord>& record);

} // namespace convert
