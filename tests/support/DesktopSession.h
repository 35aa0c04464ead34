#pragma once
// For tests run by desktop-session: the accessibility bridge answers a moment after the application has
// started, once the registry has told it that it is wanted.

#include "tests/support/Eventually.h"

#include <QAccessible>

#define ASSERT_ACCESSIBILITY_BRIDGE_UP() \
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, timing::kPatienceMs)) \
        << "the accessibility bridge is not up: no desktop session"
