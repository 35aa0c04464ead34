#pragma once
// How an output reaches its name without costing any file. The encoder writes under a hidden temporary
// name in the destination (".clip.mp4.velmora-XXXXXX"), made exclusively and locked while this process
// lives; only a verified result is then given its name. Converters running side by side (several
// processes, several machines on one shared folder) decide names one at a time under a lock in the
// destination, so each keeps its result.

#include <functional>
#include <optional>
#include <string>

namespace convert {

inline constexpr const char* kTemporaryOutputMark = ".velmora-";
inline constexpr const char* kNameLockFile = ".velmora-names.lock";

class TemporaryOutput {
public:
    TemporaryOutput() = default;
    // Made beside `finalPath`; made() is false when it cannot be, with the error number in error().
    explicit TemporaryOutput(const std::string& finalPath);
    ~TemporaryOutput(); // removes the file unless it has been given a name
    TemporaryOutput(TemporaryOutput&& other) noexcept;
    TemporaryOutput& operator=(TemporaryOutput&& other) noexcept;
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& path() const { return path_; }
    bool made() const { return fd_ >= 0; }
    int error() const { return error_; }
    // Removes the file now.
    void discard();

    // What a name may be given to.
    enum class Replace {
        Never,            // only a free name
        SameSourceOrNone, // also a file that is no result of another input (an earlier result of this one)
    };
    // Gives the file a name: `wanted` when the rule allows, else the first "name (n).mp4" that does;
    // `taken` names more names to pass over (the run's inputs and its other outputs). The file gets the
    // user's usual permissions. Nothing when no name could be given (the file stays temporary).
    std::optional<std::string> nameAs(const std::string& wanted, const std::string& inputPath, Replace rule,
                                      const std::function<bool(const std::string&)>& taken);

private:
    void close();
    std::string path_;
    int fd_ = -1; // held open with its lock: the sweep of abandoned files passes over it
    int error_ = 0;
};

// Removes temporary outputs in `folder` that no running converter holds (a run that died left them).
void sweepAbandonedOutputs(const std::string& folder);

} // namespace convert
