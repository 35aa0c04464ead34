#pragma once
// The answer velmora-probe gives for one opened input: the JSON that "ffprobe -of json -show_format
// -show_streams -show_chapters" writes for it, key for key and value for value, so that whatever reads
// ffprobe's answer reads ours the same. Only the fields the converter reads and a few cheap neighbours
// are written.

#include <string>
#include <vector>

struct AVFormatContext;

namespace probe {

// Builds JSON laid out as ffprobe lays it out (four-space indents, one item a line), so that the two
// answers can be compared by eye.
class JsonAnswer {
public:
    JsonAnswer();

    void beginObject(const char* key); // a named object inside an object
    void beginArray(const char* key);
    void beginElement(); // an object inside an array
    void end();

    void text(const char* key, const std::string& value);
    void integer(const char* key, long long value);
    // A value read from the file (a tag): invalid UTF-8 is replaced, as ffprobe's writer replaces it.
    void validatedText(const std::string& key, const std::string& value);

    // The finished document; the answer is complete once every begin has its end.
    std::string finish();

private:
    enum class Kind { Root, Object, Array };
    void startItem();
    void openSection(Kind kind, const char* key);
    void indent();

    struct Level {
        Kind kind;
        int items = 0;
    };
    std::string out_;
    std::vector<Level> levels_; // the open sections, the document itself first
};

// ffprobe's text for a time: six decimals, "%f".
std::string secondsText(double seconds);
// Bytes that are not UTF-8 replaced by U+FFFD, one for each sequence av_utf8_decode refuses.
std::string validUtf8(const std::string& text);
// JSON string escaping as ffprobe does it: quotes, backslashes and control characters.
std::string jsonEscaped(const std::string& text);

// The whole answer for an input that was opened and whose streams were looked into.
std::string describe(AVFormatContext* input);

} // namespace probe
