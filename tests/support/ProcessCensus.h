#pragma once
// What the processes of this machine are doing, read from /proc: a process's state and parent, this
// process's unreaped children and open descriptors.

#include <optional>
#include <sys/types.h>
#include <vector>

struct ProcessStatus {
    char state = 0; // 'R', 'S', 'Z' (ended, not reaped), ...
    pid_t parent = 0;
};

// Nothing when no process has this id.
std::optional<ProcessStatus> processStatus(pid_t id);
// True when no process has this id any more, or it has ended and waits only to be reaped.
bool processEnded(pid_t id);
// True while `signal` sent to the process waits to be delivered: a second one sent now would merge with it.
bool signalPending(pid_t id, int signal);
// The ids of the processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent);

int zombieChildren();
int openDescriptors();
