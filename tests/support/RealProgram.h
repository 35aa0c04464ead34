#pragma once
// The real Velmora, copied into a program folder of its own and started on the test's platform with
// that folder as its home, for tests of what only the whole program does (its command line, its end).

#include "tests/support/ProgramFolder.h"

#include <QProcess>
#include <QStringList>

class RealProgram {
public:
    explicit RealProgram(const ProgramFolder& folder);
    ~RealProgram(); // a program still running is killed
    RealProgram(const RealProgram&) = delete;
    RealProgram& operator=(const RealProgram&) = delete;

    bool start(const QStringList& arguments = {});
    // Waits until the program has opened its settings file, which it does at its first activation;
    // false when it ended or never got there.
    bool reachesFirstActivation();

    QProcess& process() { return process_; }

private:
    bool settingsOpened();

    const ProgramFolder& folder_;
    QProcess process_;
    int watch_ = -1;
};
