#pragma once
// How an output reaches its name without costing any file. The encoder writes under a hidden temporary
// name in the destination (".clip.mp4.velmora-XXXXXX"), made exclusively and locked while this process
// lives; only a verified result is then given its name. Converters running side by side (several
// processes, several machines on one shared folder) decide names one at a time under a lock in the
// destination, so each keeps its result.

#include "core/convert/ResultCheck.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace convert {

inline constexpr const char* kTemporaryOutputMark = ".velmora-";
inline constexpr const char* kNameLockFile = ".velmora-names.lock";
// Another converter holds the name lock for the moment it names a file: naming is tried again every step.
// A lock held longer than the limit is held by something that does not let go, and the file fails with
// that reason.
inline constexpr std::chrono::seconds kNameLockLimit{60};
inline constexpr std::chrono::milliseconds kNameLockStep{100};

// The name a file was given, or why it got none.
struct Naming {
    std::string path;    // "" when no name was given
    std::string failure; // why not
    bool busy = false;   // another holds the name lock now: try again after a step
    bool named() const { return !path.empty(); }
};

// The reason of a file whose name lock another never let go within `limit`.
std::string nameLockHeldTooLong(const std::string& folder, std::chrono::milliseconds limit);

// Why the name lock of `folder` cannot serve (it cannot be opened, or is no plain file); "" when it can
// or is not there yet. Asked before a file is encoded, so that such a file fails at once, not after its
// encode; whoever holds the lock is waited for only when the result is named.
std::string nameLockProblem(const std::string& folder);

// Whether the program wrote this entry of a folder for itself: the name lock or a temporary output.
bool isOwnWorkingFile(const std::string& name);

class TemporaryOutput {
public:
    TemporaryOutput() = default;
    // Made beside `finalPath`, its name shortened where the file system's name limit asks; made() is
    // false when it cannot be, with the error number in error().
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
        Never,         // only a free name
        EarlierResult, // also the input's earlier result (isEarlierResultOf); never anything else
    };
    // Gives the file a name, under the destination's name lock, taken now or not at all (busy): `wanted`
    // when the rule allows, else the first "name (n).mp4" that does; `taken` names more names to pass over
    // (the run's inputs and its other outputs). The file gets the user's usual permissions. When no name is
    // given the file stays temporary.
    Naming nameAs(const std::string& wanted, const std::optional<SourceIdentity>& input, Replace rule,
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
