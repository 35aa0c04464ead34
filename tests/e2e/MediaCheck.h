/*
 * Starts external programs through QProcess and reads the files the real encoder wrote.
 * startProgram returns a started process that the caller owns; finish takes it over, waits, and
 * collects the status and both streams. runProgram, makeClip and probe build on these two. text,
 * number, array and rate read ffprobe's JSON answer. topLevelBoxes and readSequenceHeader parse
 * raw MP4 bytes, the latter pulling SPS fields through BitReader.
 */
#pragma once
// Helpers for the end-to-end tests of the external programs: running a program and looking into the
// files the real encoder wrote (ffprobe's view, the MP4 box order, the H.264 sequence header).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace e2e {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

// finished is false when the timeout hit and the process was killed; status is the exit code after
// a normal exit and -1 after a crash or kill.
struct Finished {
    bool finished = false;
    int status = -1;
    std::string standardOutput;
    std::string standardError;
};

// The process has no parent and the caller must delete it or hand it to finish. Overrides replace
// same-named inherited variables, and an empty working folder keeps the current one.
inline QProcess* startProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder = {}, const std::map<std::string, std::string>& environment = {})
{
    auto* process = new QProcess;
    QStringList list;
    for (const auto& argument : arguments)
        list << q(argument);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(q(name), q(value));
    process->setProcessEnvironment(env);
    if (!workingFolder.empty())
        process->setWorkingDirectory(q(workingFolder));
    process->start(q(program), list);
    return process;
}

// Deletes the process, so it must not be used after this call. After a timeout it is killed and
// waited for again, and whatever output it buffered is still read.
inline Finished finish(QProcess* process, int timeoutMs = 120000)
{
    Finished result;
    result.finished = process->waitForFinished(timeoutMs);
    if (!result.finished) {
        process->kill();
        process->waitForFinished();
    }
    result.status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.standardOutput = process->readAllStandardOutput().toStdString();
    result.standardError = process->readAllStandardError().toStdString();
    delete process;
    return result;
}

inline Finished runProgram(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder = {}, const std::map<std::string, std::string>& environment = {},
                           int timeoutMs = 120000)
{
    return finish(startProgram(program, arguments, workingFolder, environment), timeoutMs);
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, because the failed stream yields no characters.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- clips --------------------------------------------------------------------------------------------

// A clip the real ffmpeg makes at path from the given options (inputs, filters, codecs); a failure fails
// the test with ffmpeg's words.
inline std::string makeClip(const std::string& path, const std::vector<std::string>& options)
{
    // -nostdin keeps ffmpeg off the test's standard input, and -y overwrites an existing path; the
    // path goes last as ffmpeg's output.
    std::vector<std::string> arguments{"-nostdin", "-v", "error", "-y"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path);
    const Finished made = runProgram("ffmpeg", arguments);
    // EXPECT rather than ASSERT, so the path is returned and the test goes on even after a
    // failure.
    EXPECT_EQ(made.status, 0) << made.standardError;
    return path;
}

// A synthetic clip: a picture and a sound from lavfi graphs, then the given options.
inline std::string makeSyntheticClip(const std::string& path, const std::string& picture, const std::string& sound,
                                     const std::vector<std::string>& options)
{
    std::vector<std::string> all{"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound};
    all.insert(all.end(), options.begin(), options.end());
    return makeClip(path, all);
}

// ---- ffprobe ------------------------------------------------------------------------------------------

inline QJsonObject probe(const std::string& file, const std::vector<std::string>& what)
{
    std::vector<std::string> arguments{"-v", "error", "-of", "json"};
    arguments.insert(arguments.end(), what.begin(), what.end());
    arguments.push_back(file);
    auto* process = startProgram("ffprobe", arguments);
    // The wait's result is ignored, and output that is not JSON gives an empty object, so callers
    // see missing keys as "" or 0.
    process->waitForFinished(60000);
    const QByteArray json = process->readAllStandardOutput();
    delete process;
    return QJsonDocument::fromJson(json).object();
}

// Values go through QVariant, so ffprobe's numeric strings such as "2.0" read as numbers; a
// missing key gives "" or 0.
inline std::string text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toVariant().toString().toStdString(); }
inline double number(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toVariant().toDouble(); }
inline QJsonArray array(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toArray(); }

// "30/1" as a number; 0 for "0/0".
inline double rate(const std::string& fraction)
{
    // A value without a slash is a plain number; "30000/1001" gives about 29.97. stod throws on
    // text that holds no number.
    const auto slash = fraction.find('/');
    if (slash == std::string::npos)
        return std::stod(fraction);
    const double denominator = std::stod(fraction.substr(slash + 1));
    return denominator == 0 ? 0 : std::stod(fraction.substr(0, slash)) / denominator;
}

// ---- MP4 boxes ------------------------------------------------------------------------------------------

inline std::uint64_t bigEndian(const std::string& data, std::size_t at, int bytes)
{
    // Bytes are read unsigned, most significant first: 00 00 00 18 gives 24. The caller must keep
    // at + bytes within the data.
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<unsigned char>(data[at + std::size_t(i)]);
    return value;
}

// The types of the top-level boxes, in file order.
inline std::vector<std::string> topLevelBoxes(const std::string& file)
{
    std::vector<std::string> types;
    // Each box starts with a 4-byte size and a 4-byte type; the loop needs both to be in the data.
    for (std::size_t at = 0; at + 8 <= file.size();) {
        std::uint64_t size = bigEndian(file, at, 4);
        // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of the
        // file.
        if (size == 1 && at + 16 <= file.size())
            size = bigEndian(file, at + 8, 8);
        else if (size == 0)
            size = file.size() - at;
        types.push_back(file.substr(at + 4, 4));
        // A size under 8 cannot cover its own header, and 0 would never move on, so the walk stops
        // after recording the type.
        if (size < 8)
            break;
        at += size;
    }
    return types;
}

// ---- the H.264 sequence parameter set -------------------------------------------------------------------

struct SequenceHeader {
    // Set only once the parse reaches max_num_ref_frames.
    bool found = false;
    int profileIdc = 0;
    bool constraintSet1 = false; // constrained baseline
    int levelIdc = 0;
    int maxReferenceFrames = -1;
};

// Reads bits most significant first; past the end it yields zeros, so a short SPS reads as zeros
// instead of failing.
class BitReader {
public:
    explicit BitReader(std::string bytes) : bytes_(std::move(bytes)) {}
    unsigned bit()
    {
        if (position_ / 8 >= bytes_.size())
            return 0;
        const unsigned value = (static_cast<unsigned char>(bytes_[position_ / 8]) >> (7 - position_ % 8)) & 1u;
        ++position_;
        return value;
    }
    unsigned bits(int count)
    {
        unsigned value = 0;
        while (count-- > 0)
            value = value << 1 | bit();
        return value;
    }
    // Exp-Golomb decoding: count the zeros before the first 1, then read that many bits. For
    // 00101, zeros=2, giving (1<<2)-1+1 = 4.
    unsigned ue()
    {
        int zeros = 0;
        while (bit() == 0 && zeros < 32)
            ++zeros;
        return (1u << zeros) - 1 + bits(zeros);
    }
    // Codes 1, 2, 3, 4 map to 1, -1, 2, -2, and code 0 maps to 0.
    int se()
    {
        const unsigned code = ue();
        return code & 1 ? int((code + 1) / 2) : -int(code / 2);
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// The first SPS of the avcC box in the file's index.
inline SequenceHeader readSequenceHeader(const std::string& file)
{
    SequenceHeader header;
    // Takes the first "avcC" bytes found, with the record after the 4-byte type; the check covers
    // the record's first 8 bytes, up to the first SPS length.
    const auto avcC = file.find("avcC");
    if (avcC == std::string::npos || avcC + 12 > file.size())
        return header;
    const std::size_t record = avcC + 4;
    // In the decoder configuration record, the first SPS length sits at offset 6, after six
    // one-byte fields, and its NAL unit starts at offset 8.
    const std::size_t length = bigEndian(file, record + 6, 2);
    std::string rbsp;
    const std::string nal = file.substr(record + 8 + 1, length - 1); // after the NAL header byte
    // Each 0x03 that follows two zeros is dropped to get the RBSP, so 00 00 03 01 becomes 00 00
    // 01.
    for (std::size_t i = 0; i < nal.size(); ++i) {
        if (i >= 2 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0)
            continue; // emulation prevention byte
        rbsp += nal[i];
    }
    BitReader r(rbsp);
    header.profileIdc = int(r.bits(8));
    const unsigned constraints = r.bits(8);
    // constraint_set1 is the second bit of the flags byte.
    header.constraintSet1 = constraints & 0x40;
    header.levelIdc = int(r.bits(8));
    r.ue(); // seq_parameter_set_id
    // Profiles 100 and above insert chroma and scaling fields that this reader does not walk, so
    // found stays false.
    if (header.profileIdc >= 100)
        return header; // never written by the adapter; the caller fails on the profile
    r.ue(); // log2_max_frame_num_minus4
    // pic_order_cnt_type decides what follows: type 0 has one ue, type 1 a flag, two se offsets
    // and a cycle of se values, and type 2 has nothing.
    const unsigned pocType = r.ue();
    if (pocType == 0)
        r.ue();
    else if (pocType == 1) {
        r.bit();
        r.se();
        r.se();
        const unsigned cycle = r.ue();
        for (unsigned i = 0; i < cycle; ++i)
            r.se();
    }
    // max_num_ref_frames comes right after the picture order fields.
    header.maxReferenceFrames = int(r.ue());
    header.found = true;
    return header;
}

} // namespace e2e
