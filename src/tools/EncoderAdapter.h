#pragma once
// What the encoder adapter understands and what it hands to the installed ffmpeg. The converter builds
// exactly two kinds of command line (a conversion pass and a thumbnail); anything else is refused. What a
// pass becomes is the core's plan (EncodePlan) and its ffmpeg arguments (EncodeArguments); here are the
// command line and the facts the adapter gathers for the plan.

#include "core/convert/EncodePlan.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace adapter {

using convert::Codec;
using convert::EncodeRequest;

// One picture for the progress window.
struct ThumbnailRequest {
    std::string input;
    std::string output;
};

using Request = std::variant<EncodeRequest, ThumbnailRequest>;

// Either a request or the reason it was refused (one line, naming the argument at fault).
struct ParseResult {
    std::variant<Request, std::string> value;
    bool ok() const { return value.index() == 0; }
    const Request& request() const { return std::get<0>(value); }
    const std::string& error() const { return std::get<1>(value); }
};

// The arguments after the program name.
ParseResult parseArguments(const std::vector<std::string>& arguments);

// ---- gathering what the source holds ---------------------------------------------------------------

// The field check's verdict in its messages: the first idet's last "Multi frame detection" and "Repeated
// Fields" counts, the one-sided idet's last "Single frame detection" counts; nothing when the first gave none.
std::optional<convert::FieldCount> readFieldCount(const std::string& messages);

// The line that tells the run how long the pass's output lasts as the probe found the input (its longest
// kept stream), so that its progress and its verdict on the result go by the same length as the plan.
std::string lengthLine(double seconds);

// ---- the printed call ---------------------------------------------------------------------------

// A command line a shell reads back as these words, on one line.
std::string shellLine(const std::vector<std::string>& words);

// Whether ffmpeg's picture-sequence reader could take this name as a pattern ("pic%d.jpg", and with
// globbing "pic*.jpg"); such an input is handed over by descriptor, never by name.
bool mayBeReadAsPattern(const std::string& name);

// A text fit for a one-line message: control characters are shown escaped.
std::string oneLine(const std::string& text);

} // namespace adapter
