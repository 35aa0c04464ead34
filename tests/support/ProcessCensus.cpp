#include "tests/support/ProcessCensus.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

int zombieChildren()
{
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return -1;
    while (const dirent* entry = ::readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == ::getpid())
            ++count;
    }
    ::closedir(proc);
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
