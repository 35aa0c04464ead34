// The command line: Qt is given the program name alone; every argument after it is a file or folder,
// even one that looks like a toolkit option.

#include "app/ProgramArguments.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RealProgram.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace app;

namespace {

using Strings = std::vector<std::string>;

Strings toolkitArguments(ProgramArguments& arguments)
{
    Strings seen;
    for (int i = 0; i < arguments.toolkitArgc(); ++i)
        seen.emplace_back(arguments.toolkitArgv()[i]);
    EXPECT_EQ(arguments.toolkitArgv()[arguments.toolkitArgc()], nullptr);
    return seen;
}

} // namespace

TEST(ProgramArguments, EveryArgumentAfterTheNameIsAFile)
{
    const Strings cases[] = {
        {"Velmora"},
        {"Velmora", "-reverse", "-title", "a.mp4"},
        {"/usr/lib/velmora/Velmora", "-platform", "xcb", "--", "-style=fusion", "--help", "", "名前.avi"},
    };
    for (const auto& commandLine : cases) {
        std::vector<std::string> storage = commandLine;
        std::vector<char*> argv;
        for (auto& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ProgramArguments arguments(int(storage.size()), argv.data());
        EXPECT_EQ(toolkitArguments(arguments), Strings{commandLine.front()}) << commandLine.size();
        EXPECT_EQ(arguments.files(), Strings(commandLine.begin() + 1, commandLine.end()));
    }
}

// The real program, started with toolkit options that would stop it at once if Qt saw them (no such
// platform plugin), gets as far as reading its settings at the first activation.
TEST(ProgramArguments, TheRealProgramLeavesToolkitOptionsAlone)
{
    ProgramFolder folder;
    folder.writeIni("[SET1]\nC0=1\n");
    RealProgram velmora(folder);
    ASSERT_TRUE(velmora.start({QStringLiteral("-platform"), QStringLiteral("no-such-platform"), QStringLiteral("-reverse"),
                               QStringLiteral("a.mp4")}));
    EXPECT_TRUE(velmora.reachesFirstActivation())
        << "never reached its first activation: " << velmora.process().readAllStandardError().toStdString();
    EXPECT_EQ(velmora.process().state(), QProcess::Running);
}
