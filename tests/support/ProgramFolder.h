#pragma once
// A program folder for a main window under test: its own profile.txt and settings file.

#include "tests/support/TempDir.h"

#include <string>

class ProgramFolder : public TempDir {
public:
    // The presets the tests use unless they write their own profile.txt.
    static const char* const kDefaultProfile;

    explicit ProgramFolder(const std::string& profile = kDefaultProfile);
    std::string ini() const { return read("Velmora.ini"); }
    void writeIni(const std::string& contents) const { write("Velmora.ini", contents); }
};
