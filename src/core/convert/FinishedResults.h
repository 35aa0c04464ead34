#pragma once
// The results already in a destination, by the input each came from, read once when a run begins: a
// resumed run leaves an input alone exactly when its own whole result is there, under whatever name. It
// carries the input's tag, is a regular file of the user's own (never one reached through a link), and is
// as long as the input's longest kept stream.

#include "core/convert/ResultCheck.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace convert {

class FinishedResults {
public:
    FinishedResults() = default;
    explicit FinishedResults(const std::string& folder);

    // The input's finished result; "" when there is none. `inputSeconds` is the input's length as its
    // probe tells it (nothing: not compared).
    std::string resultOf(const SourceIdentity& input, std::optional<double> inputSeconds) const;

private:
    std::vector<std::pair<Mp4Facts, std::string>> tagged_; // the facts of each tagged file, and its path
};

} // namespace convert
