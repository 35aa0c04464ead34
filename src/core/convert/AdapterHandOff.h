#pragma once
// What the run hands the encoder adapter besides its command line: variables in the environment of the
// adapter it starts. A program the run starts sees one of them only where the run sets it for that very
// program: one left in the caller's environment (a forged record, a print-only switch) never reaches it.

#include "core/platform/Process.h"

#include <string>

namespace convert {

// The run's record of the input (SourceRecord), so that the adapter does not examine it again.
inline constexpr const char* kSourceRecordVariable = "VELMORA_SOURCE_PROBE";
// The input, opened by the run: the number of the descriptor the adapter inherits, which it reads instead
// of opening the name again (the name may name another file, or a FIFO, by now).
inline constexpr const char* kInputDescriptorVariable = "VELMORA_INPUT_FD";
// The private folder of a two-pass conversion's statistics, the same for both passes.
inline constexpr const char* kPassFolderVariable = "VELMORA_PASS_FOLDER";
// "1": the adapter prints the ffmpeg call instead of running it.
inline constexpr const char* kAdapterPrintVariable = "VELMORA_ADAPTER_PRINT";

// What a program of the run is handed besides its command line.
struct InputHandOff {
    int descriptor = -1;    // the input as the run opened it; -1: none
    std::string record;     // the run's SourceRecord of it, written; empty: none
    std::string passFolder; // a two-pass conversion's private folder; empty: none
    bool printOnly = false; // the adapter prints its ffmpeg call instead of running it
};

// Start options that hand over exactly this (the input's descriptor inherited, its variables set) and
// none of the other hand-off variables. A record too large for an environment string is left out: the
// adapter then examines the input itself.
platform::StartOptions handOffOptions(const InputHandOff& handed = {});

} // namespace convert
