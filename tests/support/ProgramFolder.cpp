/*
 * A temporary program folder that starts with a profile.txt; the default profile holds three
 * presets, CRLF-terminated.
 */
#include "tests/support/ProgramFolder.h"

const char* const ProgramFolder::kDefaultProfile =
    "QVGA,mp4,320x240,LIBX264,15fps,512kbps,AAC,44100Hz,64kbps\r\n"
    "VGA,mp4,640x480,MPEG4,25fps,1500kbps,AAC,48000Hz,128kbps\r\n"
    "HD,mp4,1280x720,LIBX264,30fps,2500kbps,AAC,22050Hz,160kbps\r\n";

ProgramFolder::ProgramFolder(const std::string& profile) { write("profile.txt", profile); }
