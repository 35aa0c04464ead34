/*
 * Records every accessibility event passed to the hook that controls::recordAnnouncements
 * installs, for as long as an instance lives, as plain Event values that tests query with of() and
 * count(). The constructor stores itself in a function-local static and installs the static
 * record() as the hook, and the destructor clears both. A newer instance therefore takes over
 * recording, and destroying any instance stops recording altogether.
 */
#pragma once
// What a screen reader is told while one of these lives: every event the program sends, recorded
// instead of reaching the desktop.

#include "gui/controls/Accessibility.h"

#include <QAccessible>
#include <QString>

#include <algorithm>
#include <vector>

class AccessibilityEvents {
public:
    struct Event {
        QAccessible::Event type;
        // Kept only to be compared by address in of(); it is never dereferenced here.
        QObject* object;
        int position = -1;  // text events: where the text changed; the caret's place for a caret event
        QString removed;    // text events
        QString inserted;   // text events
        bool disabledChanged = false; // state events
    };

    AccessibilityEvents()
    {
        current() = this;
        controls::recordAnnouncements(&AccessibilityEvents::record);
    }
    ~AccessibilityEvents()
    {
        controls::recordAnnouncements(nullptr);
        current() = nullptr;
    }
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    // The events of one object, of one type or of every type, in order.
    std::vector<Event> of(const QObject* object, QAccessible::Event type = QAccessible::InvalidEvent) const
    {
        std::vector<Event> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const Event& e) { return e.object == object && (type == QAccessible::InvalidEvent || e.type == type); });
        return found;
    }
    int count(QAccessible::Event type) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.type == type; }));
    }

    std::vector<Event> events;

private:
    // A function-local static, so the pointer exists before any instance and can be reached by
    // record(), which is installed as a plain function and has no object of its own.
    static AccessibilityEvents*& current()
    {
        static AccessibilityEvents* recorder = nullptr;
        return recorder;
    }

    static void record(QAccessibleEvent* event)
    {
        // Events that arrive while no recorder lives are dropped.
        if (!current())
            return;
        // Events with no text or state detail keep position -1, empty texts and false.
        Event e{event->type(), event->object(), -1, {}, {}, false};
        switch (event->type()) {
        case QAccessible::TextInserted: {
            // Each case casts to the event class that belongs to the reported type(), so the cast
            // depends on type() matching the object's real class.
            const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            e.position = inserted->changePosition();
            e.inserted = inserted->textInserted();
            break;
        }
        case QAccessible::TextRemoved: {
            const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            e.position = removed->changePosition();
            e.removed = removed->textRemoved();
            break;
        }
        case QAccessible::TextUpdated: {
            const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            e.position = updated->changePosition();
            e.removed = updated->textRemoved();
            e.inserted = updated->textInserted();
            break;
        }
        case QAccessible::TextCaretMoved: e.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(); break;
        case QAccessible::StateChanged:
            // Only the disabled bit of the changed states is kept; changes to any other state are
            // recorded as false.
            e.disabledChanged = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().disabled;
            break;
        default: break;
        }
        current()->events.push_back(e);
    }
};
