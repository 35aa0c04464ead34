// A stand-in for addfile.exe: logs "addfile <argument count> <first argument>" to stand_in.log in its own
// folder, beside the stand-in encoder's lines. With STAND_IN_ADDFILE_REFUSE set it refuses as addfile.exe
// does (that text on standard error, status 1); with STAND_IN_ADDFILE_HANG set it waits (a minute at most)
// before it answers, and logs "addfile stopped" when SIGTERM ends the wait, or with the value "finish"
// completes the registration it was making instead; otherwise it prints where it "registered" the file.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string logPath;

void log(const std::string& line)
{
    const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string registered;

void onTerminate(int)
{
    log("addfile stopped\n");
    ::_exit(143);
}

// As a registration already being made when the stop comes: it is made and told, signals held back.
void onTerminateFinishing(int)
{
    log("addfile finished\n");
    (void)!::write(STDOUT_FILENO, registered.data(), registered.size());
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string folder(buffer, length > 0 ? std::size_t(length) : 0);
    folder = folder.substr(0, folder.rfind('/'));
    logPath = folder + "/stand_in.log";
    log("addfile " + std::to_string(argc - 1) + " " + (argc > 1 ? argv[1] : "") + "\n");
    registered = folder + "/library/registered.mp4\n";
    if (const char* hang = std::getenv("STAND_IN_ADDFILE_HANG")) {
        std::signal(SIGTERM, std::string(hang) == "finish" ? onTerminateFinishing : onTerminate);
        ::sleep(60);
    }
    if (const char* refusal = std::getenv("STAND_IN_ADDFILE_REFUSE")) {
        std::fprintf(stderr, "addfile.exe: %s\n", refusal);
        return 1;
    }
    std::fputs(registered.c_str(), stdout);
    return 0;
}
