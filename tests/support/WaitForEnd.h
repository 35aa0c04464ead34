#pragma once
// Letting the event loop run until a program started by the tests has ended.

#include "core/platform/Process.h"

#include <QTest>

#include <chrono>

// True once the program's end has been told; false when it has not within the limit.
inline bool waitForEnd(platform::ChildProcess& child, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    return QTest::qWaitFor([&child] { return !child.running(); }, int(limit.count()));
}
