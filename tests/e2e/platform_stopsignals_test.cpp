// A logout, a shutdown or Ctrl+C ends Velmora as closing its window does: the settings are saved.

#include "tests/support/Eventually.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RealProgram.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(StopSignals, TheProgramClosesItsWindowAndSavesTheSettings)
{
    // Each stop signal in turn, each with a fresh folder whose settings hold C0=2.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        ProgramFolder folder;
        folder.writeIni("[SET1]\nC0=2\n");
        RealProgram velmora(folder);
        ASSERT_TRUE(velmora.start());
        ASSERT_TRUE(velmora.reachesFirstActivation()) << velmora.process().readAllStandardError().toStdString();

        ::kill(pid_t(velmora.process().processId()), signal);
        ASSERT_TRUE(velmora.process().waitForFinished(2 * timing::kPatienceMs));
        // A normal exit means the program ended itself on the signal rather than being killed by
        // it.
        EXPECT_EQ(velmora.process().exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        const std::string saved = folder.ini();
        // Settings written on exit must appear, and the preset C0=2 must survive.
        for (const char* line : {"M_LEFT=", "C0=2\n", "C5=", "C11=", "C12="})
            EXPECT_NE(saved.find(line), std::string::npos) << line << " missing from:\n" << saved;
    }
}
