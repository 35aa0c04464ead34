#pragma once
// Waiting for something timed (a fade, a hint, a repeat) while the event loop runs, as a GoogleTest
// check: Qt's own QTRY_ macros report their failures to Qt Test, which GoogleTest never hears of.

#include <QTest>
#include <gtest/gtest.h>

#define ASSERT_EVENTUALLY(condition, timeoutMs) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << "still false after " << (timeoutMs) << " ms: " #condition

#define EXPECT_EVENTUALLY(condition, timeoutMs) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << "still false after " << (timeoutMs) << " ms: " #condition
