/*
 * Reads process facts from /proc text files: a process's state and parent from its stat line,
 * pending signals from its status file, and this process's children, zombies and open descriptors
 * by listing /proc directories. A process may vanish between listing and reading; processStatus
 * then returns nullopt, and callers skip it.
 */
#include "tests/support/ProcessCensus.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::optional<ProcessStatus> processStatus(pid_t id)
{
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    const auto nameEnd = std::getline(stat, line) ? line.rfind(')') : std::string::npos;
    // Also rejects a line where nothing follows the ") " that ends the name, since no state field
    // would be there.
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size())
        return std::nullopt;
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
    std::istringstream rest(line.substr(nameEnd + 2));
    ProcessStatus status;
    long parent = 0;
    rest >> status.state >> parent;
    status.parent = pid_t(parent);
    return status;
}

bool processEnded(pid_t id)
{
    const auto status = processStatus(id);
    return !status || status->state == 'Z' || status->state == 'X';
}

bool signalPending(pid_t id, int signal)
{
    std::ifstream status("/proc/" + std::to_string(id) + "/status");
    // The pending masks are hex with bit n-1 for signal n, e.g. SIGTERM (15) gives 0x4000; the +7
    // below skips the seven-character label.
    const unsigned long long bit = 1ULL << (signal - 1);
    for (std::string line; std::getline(status, line);)
        // ShdPnd: sent to the process; SigPnd: to one of its threads.
        if (line.starts_with("ShdPnd:") || line.starts_with("SigPnd:"))
            if (std::strtoull(line.c_str() + 7, nullptr, 16) & bit)
                return true;
    return false;
}

namespace {

// Every process id /proc lists.
std::vector<pid_t> allProcesses()
{
    std::vector<pid_t> ids;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return ids;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Keeps only all-digit names; an entry such as "self" parses as 0 with end on its first
        // letter.
        if (id > 0 && *end == '\0')
            ids.push_back(pid_t(id));
    }
    ::closedir(proc);
    return ids;
}

} // namespace

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    for (const pid_t id : allProcesses())
        if (const auto status = processStatus(id); status && status->parent == parent)
            children.push_back(id);
    return children;
}

int zombieChildren()
{
    int count = 0;
    for (const pid_t id : childrenOf(::getpid()))
        if (const auto status = processStatus(id); status && status->state == 'Z')
            ++count;
    return count;
}

int openDescriptors()
{
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent* entry = ::readdir(fds))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(fds);
    return count - 1; // the one opendir holds
}
