#pragma once
// MP4 boxes built by hand, for tests of what is read from results: a box, and an index ("moov") with its
// length, its tracks' kinds and an optional comment as the MP4 muxer writes it.

#include <cstdint>
#include <string>

namespace mp4 {

inline std::string bigEndian(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += char((value >> (8 * i)) & 0xff);
    return text;
}

inline std::string wrap(const std::string& type, const std::string& contents) { return bigEndian(contents.size() + 8, 4) + type + contents; }

// udta/meta/ilst/"\xa9cmt"/data holding `comment`.
inline std::string commentBox(const std::string& comment)
{
    const std::string data = wrap("data", bigEndian(1, 4) + bigEndian(0, 4) + comment);
    return wrap("udta", wrap("meta", bigEndian(0, 4) + wrap("ilst", wrap("\xa9" "cmt", data))));
}

// A track whose handler is `kind` ("vide", "soun"): trak/mdia/hdlr.
inline std::string track(const std::string& kind)
{
    return wrap("trak", wrap("mdia", wrap("hdlr", bigEndian(0, 4) + bigEndian(0, 4) + kind + std::string(13, '\0'))));
}

// An index telling `length` in units of 1/scale (version 1: 64-bit times), with a comment when given and
// the tracks given.
inline std::string index(std::uint64_t length, std::uint32_t scale, const std::string& comment = {}, int version = 0,
                         const std::string& tracks = {})
{
    const std::string header = version == 1 ? bigEndian(0x01000000, 4) + bigEndian(0, 8) + bigEndian(0, 8) + bigEndian(scale, 4) + bigEndian(length, 8)
                                            : bigEndian(0, 4) + bigEndian(0, 4) + bigEndian(0, 4) + bigEndian(scale, 4) + bigEndian(length, 4);
    return wrap("moov", wrap("mvhd", header + std::string(80, '\0')) + tracks + (comment.empty() ? std::string() : commentBox(comment)));
}

} // namespace mp4
