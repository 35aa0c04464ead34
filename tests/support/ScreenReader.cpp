/*
 * Drives a helper script over pipes, one compact JSON command per line in and one JSON object per
 * line out. nextAnswer buffers partial output in pending_ across calls, so a line split over
 * reads, or a second line already read, is kept; the Qt event loop keeps running while it waits.
 * ready() holds only once the helper's first line carries ready true.
 */
#include "tests/support/ScreenReader.h"

#include "tests/support/Eventually.h"

#include <QJsonDocument>
#include <QTest>

ScreenReader::ScreenReader(const QString& program)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/screen_reader.py"), {program});
    ready_ = process_.waitForStarted() && nextAnswer(timing::kPatienceMs).value(QStringLiteral("ready")).toBool();
}

ScreenReader::~ScreenReader()
{
    process_.closeWriteChannel();
    // Its input is closed first; a helper still running after 2 s is killed, then reaped.
    if (!process_.waitForFinished(2000))
        process_.kill();
    process_.waitForFinished();
}

QJsonObject ScreenReader::nextAnswer(int timeoutMs)
{
    QJsonObject answer;
    const bool answered = QTest::qWaitFor(
        [&] {
            pending_ += process_.readAllStandardOutput();
            const qsizetype end = pending_.indexOf('\n');
            if (end < 0)
                return process_.state() == QProcess::NotRunning;
            answer = QJsonDocument::fromJson(pending_.left(end)).object();
            pending_.remove(0, end + 1);
            return true;
        },
        timeoutMs);
    if (!answered || answer.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("no answer from the screen reader")}};
    return answer;
}

QJsonObject ScreenReader::ask(const QJsonArray& command)
{
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    // A call into a program that does not answer takes the bus's own 25 s before it fails.
    return nextAnswer(2 * 30000);
}

void ScreenReader::keys(const QStringList& chords)
{
    QJsonArray command{QStringLiteral("keys")};
    for (const QString& chord : chords)
        command.push_back(chord);
    ask(command);
}

QJsonObject ScreenReader::focused() { return ask({QStringLiteral("focused")}); }

QJsonObject ScreenReader::find(const QString& role, const QString& name) { return ask({QStringLiteral("find"), role, name}); }

QJsonObject ScreenReader::waitFor(const QString& role, const QString& name)
{
    QJsonObject found;
    // Not found in time: the caller gets an empty object and says what it missed.
    static_cast<void>(QTest::qWaitFor(
        [&] { return !(found = find(role, name)).contains(QStringLiteral("missing")) && !found.contains(QStringLiteral("error")); },
        timing::kPatienceMs));
    // A timeout leaves a missing or error answer in found, neither carrying a role, so the caller
    // gets an empty object.
    return found.contains(QStringLiteral("role")) ? found : QJsonObject{};
}

std::vector<QJsonObject> ScreenReader::events()
{
    std::vector<QJsonObject> told;
    // A missing or non-array events value yields an empty list.
    for (const auto& event : ask({QStringLiteral("events")}).value(QStringLiteral("events")).toArray())
        told.push_back(event.toObject());
    return told;
}
