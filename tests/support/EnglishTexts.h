#pragma once
// The program's English translation for the length of a scope, as the programs load it for an English
// locale; the texts are Japanese again when it ends.

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

class EnglishTexts {
public:
    EnglishTexts()
    {
        loaded = translator_.load(QStringLiteral("velmora_en"), QStringLiteral(VELMORA_PROGRAM_DIR)) &&
                 QCoreApplication::installTranslator(&translator_);
    }
    ~EnglishTexts() { QCoreApplication::removeTranslator(&translator_); }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

    bool loaded = false;

private:
    QTranslator translator_;
};
