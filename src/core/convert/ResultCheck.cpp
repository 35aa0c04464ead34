/*
 * Inspects an MP4 the encoder wrote by walking its box headers with positioned reads, loading only
 * the index box into memory and finding there the movie length, a sound handler and the comment
 * text. That comment holds the tag sourceTag builds and parseSourceTag reads back, tying a result
 * to its input's path, size and modification time. The reason functions turn those facts, the
 * encoder's messages or an error number into one translated reason.
 */
#include "core/convert/ResultCheck.h"

#include "core/convert/EncoderOutput.h"
#include "core/platform/FileOps.h"
#include "core/platform/Text.h"
#include "core/platform/Translate.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace convert {

namespace {

// An index larger than this is not read (a real one for hours of video is a few megabytes).
constexpr std::uint64_t kLargestIndex = 256ull * 1024 * 1024;
// Less free room than this in the destination's file system counts as full.
constexpr std::uint64_t kFullBelowBytes = 2ull * 1024 * 1024;
// A tag is recognised only by this exact start, trailing blank included; parseSourceTag,
// removeSourceTag and carriesOwnTag all test it.
constexpr std::string_view kTagStart = "velmora-source ";
// What a kept part's comment starts with instead: as long as kTagStart, so it is written in place.
constexpr std::string_view kPartTagStart = "velmora-partof ";
static_assert(kPartTagStart.size() == kTagStart.size());

std::uint64_t bigEndian(const unsigned char* bytes, int count)
{
    // Reads `count` bytes as one unsigned big-endian number: the four bytes 00 00 01 00 give 256.
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The extent of a box from its header at `bytes`: `available` bytes can be read there, `remaining` are
// left in the space that holds it. Nothing when the header is cut or the box does not fit.
struct BoxExtent {
    std::uint64_t size = 0;   // the whole box
    std::uint64_t header = 0; // of which its header
};
std::optional<BoxExtent> boxExtent(const unsigned char* bytes, std::uint64_t available, std::uint64_t remaining)
{
    if (available < 8)
        return std::nullopt;
    BoxExtent box{bigEndian(bytes, 4), 8};
    // Size 1 means a 64-bit size follows the type, making the header 16 bytes; size 0 means the
    // box runs to the end of its space.
    if (box.size == 1) {
        if (available < 16)
            return std::nullopt;
        box = {bigEndian(bytes + 8, 8), 16};
    } else if (box.size == 0) {
        box.size = remaining; // to the end
    }
    // Rejecting a size below its own header keeps every box at least 8 bytes long, so the loops
    // that add box sizes always move forward.
    if (box.size < box.header || box.size > remaining)
        return std::nullopt;
    return box;
}

struct Box {
    std::string type;
    std::uint64_t at = 0;         // where its contents start
    std::uint64_t size = 0;       // of its contents
};

// The boxes in [from, to) of an in-memory buffer; stops at the first one that does not fit.
std::vector<Box> childBoxes(const std::string& data, std::uint64_t from, std::uint64_t to)
{
    std::vector<Box> boxes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // Offsets in the returned boxes are into `data`; a box of size 0 takes everything up to `to`.
    for (std::uint64_t at = from; at < to;) {
        const auto box = boxExtent(bytes + at, to - at, to - at);
        if (!box)
            break;
        // The type is always the four bytes after the 32-bit size, for a 16-byte header as well.
        boxes.push_back({data.substr(std::size_t(at + 4), 4), at + box->header, box->size - box->header});
        at += box->size;
    }
    return boxes;
}

const Box* find(const std::vector<Box>& boxes, std::string_view type)
{
    const auto it = std::find_if(boxes.begin(), boxes.end(), [type](const Box& box) { return box.type == type; });
    return it == boxes.end() ? nullptr : &*it;
}

std::optional<double> movieSeconds(const std::string& index, const Box& header)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(index.data()) + header.at;
    if (header.size < 4)
        return std::nullopt;
    // Version 1 holds 64-bit times and length, so the time scale sits at 20 and the length at 24
    // instead of 12 and 16; a length of 90500 at scale 1000 gives 90.5 seconds.
    const bool wide = bytes[0] == 1;
    const std::uint64_t need = wide ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
    if (header.size < need)
        return std::nullopt;
    const std::uint64_t scale = wide ? bigEndian(bytes + 20, 4) : bigEndian(bytes + 12, 4);
    const std::uint64_t length = wide ? bigEndian(bytes + 24, 8) : bigEndian(bytes + 16, 4);
    // A zero scale gives no length rather than a division by zero.
    if (scale == 0)
        return std::nullopt;
    return double(length) / double(scale);
}

// Where the comment's text lies in the index, as the MP4 muxer writes it: udta/meta/ilst/"\xa9cmt"/data
// (type and locale, then the text).
std::optional<Box> commentPlace(const std::string& index, const Box& userData)
{
    const auto user = childBoxes(index, userData.at, userData.at + userData.size);
    const Box* meta = find(user, "meta");
    // The meta box starts with 4 bytes of version and flags before its children, so one shorter
    // than that holds nothing.
    if (!meta || meta->size < 4)
        return std::nullopt;
    const auto metaBoxes = childBoxes(index, meta->at + 4, meta->at + meta->size); // after version and flags
    const Box* list = find(metaBoxes, "ilst");
    if (!list)
        return std::nullopt;
    const Box* comment = find(childBoxes(index, list->at, list->at + list->size), "\xa9" "cmt");
    if (!comment)
        return std::nullopt;
    const Box* data = find(childBoxes(index, comment->at, comment->at + comment->size), "data");
    // A data box under 8 bytes has no room for any text, and nothing is returned.
    if (!data || data->size < 8)
        return std::nullopt;
    return Box{"text", data->at + 8, data->size - 8};
}

bool readAt(int fd, std::uint64_t at, std::size_t count, std::string& into)
{
    // Loops because pread may return fewer bytes than asked; an interrupted call is retried, and
    // end of file (0) or any other error gives false.
    into.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into.data() + done, count - done, off_t(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
    }
    return true;
}

// Whether one of the index's tracks is a sound track: trak/mdia/hdlr names its handler after version,
// flags and four reserved bytes.
bool hasSoundTrack(const std::string& index, const std::vector<Box>& indexBoxes)
{
    for (const Box& track : indexBoxes) {
        if (track.type != "trak")
            continue;
        const Box* media = find(childBoxes(index, track.at, track.at + track.size), "mdia");
        const Box* handler = media ? find(childBoxes(index, media->at, media->at + media->size), "hdlr") : nullptr;
        // The size check keeps the four-byte compare inside the handler box.
        if (handler && handler->size >= 12 && index.compare(std::size_t(handler->at + 8), 4, "soun") == 0)
            return true;
    }
    return false;
}

// Walks the top-level boxes of an open file; reads the index when it is there.
Mp4Facts topLevelFacts(int fd, std::uint64_t fileSize)
{
    Mp4Facts facts;
    facts.regularFile = true;
    bool index = false;
    std::string header;
    // Each step reads at most 16 bytes, enough for a 64-bit size header, so nothing but headers is
    // read until the index.
    for (std::uint64_t at = 0; at < fileSize;) {
        // Fewer than 8 bytes left is a cut header; returning early leaves `whole` false.
        if (fileSize - at < 8 || !readAt(fd, at, std::size_t(std::min<std::uint64_t>(16, fileSize - at)), header))
            return facts;
        const auto box = boxExtent(reinterpret_cast<const unsigned char*>(header.data()), header.size(), fileSize - at);
        if (!box)
            return facts; // cut off: the writer never finished
        // An index over kLargestIndex is stepped over unread and does not make the file whole.
        if (header.compare(4, 4, "moov") == 0 && box->size <= kLargestIndex) {
            std::string contents;
            if (!readAt(fd, at + box->header, std::size_t(box->size - box->header), contents))
                return facts;
            index = true;
            const auto boxes = childBoxes(contents, 0, contents.size());
            if (const Box* movie = find(boxes, "mvhd"))
                facts.seconds = movieSeconds(contents, *movie);
            facts.sound = hasSoundTrack(contents, boxes);
            if (const Box* user = find(boxes, "udta"))
                if (const auto text = commentPlace(contents, *user)) {
                    facts.comment = contents.substr(std::size_t(text->at), std::size_t(text->size));
                    // The text offset is relative to the index contents, so the index's start in
                    // the file is added back, giving the byte removeSourceTag overwrites.
                    facts.commentAt = at + box->header + text->at;
                }
        }
        at += box->size;
    }
    // Reached only when every box fitted exactly up to the end of the file; even then a file
    // without an index stays not whole.
    facts.whole = index;
    return facts;
}

std::string seconds(double value)
{
    char text[32];
    // One decimal place: 12.34 becomes "12.3".
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool anyLine(const std::vector<std::string>& lines, std::string_view word, std::string_view alsoNaming = {})
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // Both words must be on the same line; an empty `alsoNaming` asks for `word` alone.
        return line.find(word) != std::string::npos && (alsoNaming.empty() || line.find(alsoNaming) != std::string::npos);
    });
}

} // namespace

Mp4Facts readMp4Facts(const std::string& path)
{
    // Never through a link: one planted at a result's name (pointing at a result elsewhere) is no result.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    // A file that cannot be opened, a link included, gives all-false facts, so it reads as no
    // output.
    if (fd < 0)
        return {};
    struct stat info {};
    Mp4Facts facts;
    // Only a regular file is walked; anything else opened here is left with regularFile false.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        facts = topLevelFacts(fd, std::uint64_t(info.st_size));
        // Ownership is compared with the effective user, the one this process writes as.
        facts.ownedByUser = info.st_uid == ::geteuid();
    }
    ::close(fd);
    return facts;
}

bool isCompleteMp4(const std::string& path) { return readMp4Facts(path).whole; }

std::optional<SourceIdentity> identityOf(const std::string& inputPath)
{
    struct stat info {};
    // stat follows a link, so the identity is that of the file it reaches, under the path as given
    // made absolute.
    if (::stat(inputPath.c_str(), &info) != 0)
        return std::nullopt;
    return SourceIdentity{platform::absolutePath(inputPath), std::int64_t(info.st_size), std::int64_t(info.st_mtim.tv_sec),
                          long(info.st_mtim.tv_nsec)};
}

SourceIdentity identityOf(const std::string& inputPath, const platform::FileState& state)
{
    return {platform::absolutePath(inputPath), state.size, state.mtimeSeconds, state.mtimeNanoseconds};
}

std::string sourceTag(const SourceIdentity& source)
{
    char time[48];
    // Nanoseconds are padded to nine digits, as parseSourceTag demands: 12 s and 5 ns give
    // "12.000000005".
    std::snprintf(time, sizeof time, "%lld.%09ld", static_cast<long long>(source.mtimeSeconds), source.mtimeNanoseconds);
    return std::string(kTagStart) + "size=" + std::to_string(source.size) + " mtime=" + time + " path=" + source.path;
}

std::optional<SourceIdentity> parseSourceTag(const std::string& comment)
{
    std::string_view rest(comment);
    // Takes `name` off the front and the text up to the next blank as its value, so the fields
    // must come in the order sourceTag writes them.
    auto field = [&rest](std::string_view name) -> std::optional<std::string_view> {
        if (!rest.starts_with(name))
            return std::nullopt;
        rest.remove_prefix(name.size());
        const auto blank = rest.find(' ');
        const std::string_view value = rest.substr(0, blank);
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
        return value;
    };
    auto number = [](std::string_view text, auto& into) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
        // A number counts only when it fills its whole text: "12x" fails.
        return error == std::errc() && end == text.data() + text.size();
    };
    if (!rest.starts_with(kTagStart))
        return std::nullopt;
    rest.remove_prefix(kTagStart.size());
    SourceIdentity source;
    const auto size = field("size=");
    const auto time = field("mtime=");
    if (!size || !time || !number(*size, source.size) || !rest.starts_with("path="))
        return std::nullopt;
    const auto dot = time->find('.');
    // Exactly nine digits after the dot are required, so "12.5" is refused rather than read as 5
    // nanoseconds.
    if (dot == std::string_view::npos || time->size() - dot - 1 != 9 || !number(time->substr(0, dot), source.mtimeSeconds) ||
        !number(time->substr(dot + 1), source.mtimeNanoseconds))
        return std::nullopt;
    source.path = std::string(rest.substr(5)); // the rest, blanks and all
    // A tag with nothing after "path=" names no input.
    if (source.path.empty())
        return std::nullopt;
    return source;
}

std::optional<SourceIdentity> sourceOfResult(const std::string& outputPath)
{
    const Mp4Facts facts = readMp4Facts(outputPath);
    if (!facts.comment)
        return std::nullopt;
    return parseSourceTag(*facts.comment);
}

bool isEarlierResultOf(const Mp4Facts& facts, const SourceIdentity& input)
{
    // Checked before parsing: a file failing any of these three is never an earlier result.
    if (!facts.regularFile || !facts.ownedByUser || !facts.comment)
        return false;
    auto tagged = parseSourceTag(*facts.comment);
    if (!tagged)
        return false;
    // The tagged path is made absolute before all four fields are compared, so the size and both
    // time parts must match exactly too.
    tagged->path = platform::absolutePath(tagged->path);
    return *tagged == input;
}

bool isFinishedResultOf(const Mp4Facts& facts, const SourceIdentity& input, std::optional<double> inputSeconds)
{
    if (!facts.whole || !isEarlierResultOf(facts, input))
        return false;
    // With no usable input length any whole earlier result counts; for a 100-second input a result
    // from 98 to 102 seconds passes.
    return !inputSeconds || *inputSeconds <= 0 ||
           std::abs(facts.seconds.value_or(0.0) - *inputSeconds) <= lengthTolerance(*inputSeconds);
}

bool removeSourceTag(const std::string& path)
{
    const Mp4Facts facts = readMp4Facts(path);
    // Only a result tag is rewritten; a part already marked, or a comment of another kind, gives
    // false and the file is left as it is.
    if (!facts.comment || !facts.commentAt || !facts.comment->starts_with(kTagStart))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool written = ::pwrite(fd, kPartTagStart.data(), kPartTagStart.size(), off_t(*facts.commentAt)) == ssize_t(kPartTagStart.size());
    // The close is checked too, so an error it reports also counts as not written.
    return ::close(fd) == 0 && written;
}

bool carriesOwnTag(const Mp4Facts& facts)
{
    return facts.comment && (facts.comment->starts_with(kTagStart) || facts.comment->starts_with(kPartTagStart));
}

// Half a second, or 2 % of the input beyond 25 seconds: 10 s gives 0.5, 100 s gives 2.
double lengthTolerance(double inputSeconds) { return std::max(0.5, 0.02 * inputSeconds); }

std::string reasonText(const char* reason) { return platform::translated("ResultCheck", reason); }

std::string truncatedInputReason(double convertedSeconds, double inputSeconds)
{
    return platform::withArgs(platform::translated("ResultCheck", "入力の一部 (%1 / %2 秒) しか変換できませんでした"),
                              {seconds(convertedSeconds), seconds(inputSeconds)});
}

std::string libraryRefusedReason(const std::string& detail)
{
    return detail.empty() ? platform::translated("ResultCheck", "ライブラリに登録できませんでした")
                          : platform::withArgs(platform::translated("ResultCheck", "ライブラリに登録できませんでした (%1)"), {detail});
}

std::optional<std::string> resultShortfall(const std::string& writtenPath, const ExpectedResult& expected)
{
    const Mp4Facts facts = readMp4Facts(writtenPath);
    // Checks run from the most basic outward: no file, then unfinished boxes, then the missing
    // sound, then the length.
    if (!facts.regularFile)
        return reasonText(kReasonNoOutput);
    if (!facts.whole)
        return reasonText(folderFull(platform::extractFileDir(writtenPath)) ? kReasonDiskFull : kReasonBrokenOutput);
    // Every packet of the sound was refused by its decoder: the encoder wrote the picture alone.
    if (expected.sound && !facts.sound)
        return reasonText(kReasonSoundUndecodable);
    if (const auto wanted = expected.seconds; wanted && *wanted > 0) {
        const double converted = facts.seconds.value_or(0.0);
        if (std::abs(converted - *wanted) > lengthTolerance(*wanted))
            return converted < *wanted ? truncatedInputReason(converted, *wanted) : reasonText(kReasonBrokenOutput);
    }
    return std::nullopt;
}

std::string encoderFailureReason(const EncoderOutput& said, const std::string& inputPath, const std::string& writtenPath)
{
    const auto& lines = said.troubleLines();
    // Disk space is tested first, so a full disk wins over any other message of the same run.
    if (anyLine(lines, "No space left on device") || anyLine(lines, "Disk quota exceeded") || anyLine(lines, "File too large") ||
        folderFull(platform::extractFileDir(writtenPath)))
        return reasonText(kReasonDiskFull);
    const std::string writtenName = platform::extractFileName(writtenPath);
    // A refusal naming the written file, or a read-only file system, is the destination's; any
    // other refusal below is taken as the input's.
    if (anyLine(lines, "Permission denied", writtenName) || anyLine(lines, "Read-only file system"))
        return reasonText(kReasonNoPermission);
    if (anyLine(lines, "Permission denied") || anyLine(lines, "Input/output error") || anyLine(lines, "cannot read ") ||
        anyLine(lines, "No such file or directory", platform::extractFileName(inputPath)))
        return reasonText(kReasonUnreadable);
    if (said.soundUndecodable())
        return reasonText(kReasonSoundUndecodable);
    if (anyLine(lines, "Invalid data found") || anyLine(lines, "does not contain any stream"))
        return reasonText(kReasonNotVideo);
    // Anything not recognised above falls to the general encoder failure.
    return reasonText(kReasonEncoderFailed);
}

std::string writeFailureReason(int errorNumber)
{
    // Error numbers not listed, 0 among them, give the general encoder failure.
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return reasonText(kReasonDiskFull);
    case EACCES:
    case EPERM:
    case EROFS:
        return reasonText(kReasonNoPermission);
    case ENAMETOOLONG:
        return reasonText(kReasonNameTooLong);
    default:
        return reasonText(kReasonEncoderFailed);
    }
}

bool folderFull(const std::string& folder)
{
    struct statvfs info {};
    // When the folder cannot be asked about, it is not taken as full.
    if (::statvfs(folder.c_str(), &info) != 0)
        return false;
    // f_bavail counts the blocks an unprivileged writer may still use, in units of f_frsize; under
    // 2 MiB of that counts as full.
    return std::uint64_t(info.f_bavail) * info.f_frsize < kFullBelowBytes;
}

} // namespace convert
