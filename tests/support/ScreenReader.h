#pragma once
// A screen reader for desktop tests: screen_reader.py reading a program over the accessibility bus and
// pressing keys on the display. Each question waits for its answer while this process goes on with its
// events, so the program read may be this very one.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

class ScreenReader {
public:
    // Reads the program of that name (its application name on the bus).
    explicit ScreenReader(const QString& program);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ready() const { return ready_; }
    // One command of screen_reader.py and its answer; {"error": ...} when none came.
    QJsonObject ask(const QJsonArray& command);

    // Presses chords ("ctrl+shift+o", "tab") one after the other.
    void keys(const QStringList& chords);
    // The focused object, and an object by role ("push-button") and name; {"missing": true} for none.
    QJsonObject focused();
    QJsonObject find(const QString& role, const QString& name);
    // Waits until an object of that role and name shows; empty when none did.
    QJsonObject waitFor(const QString& role, const QString& name);
    // The events heard since the last call (type, role, name, detail1, data).
    std::vector<QJsonObject> events();

private:
    QProcess process_;
    QByteArray pending_;
    bool ready_ = false;

    QJsonObject nextAnswer(int timeoutMs);
};
