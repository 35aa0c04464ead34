#pragma once
// The program's command line: Qt is handed the program name alone, so no file name ("-reverse",
// "-title", "-platform") ever becomes a toolkit option; every argument after the name is a file or
// folder to convert.

#include <array>
#include <string>
#include <vector>

namespace app {

class ProgramArguments {
public:
    ProgramArguments(int argc, char** argv)
        : toolkitArgv_{argc > 0 ? argv[0] : programName_.data(), nullptr},
          files_(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv)
    {
    }
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    // What QApplication gets; both live as long as this object, as QApplication needs.
    int& toolkitArgc() { return toolkitArgc_; }
    char** toolkitArgv() { return toolkitArgv_.data(); }

    const std::vector<std::string>& files() const { return files_; }

private:
    std::string programName_ = "Velmora";
    int toolkitArgc_ = 1;
    std::array<char*, 2> toolkitArgv_;
    std::vector<std::string> files_;
};

} // namespace app
