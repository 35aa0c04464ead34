#pragma once
// What the run hands the encoder adapter besides its command line: variables in the environment of the
// adapter it starts. A program the run starts sees one of them only where the run sets it for that very
// program: one left in the caller's environment (a forged record, a print-only switch) never reaches it.

#include "core/platform/Process.h"

#include <string>
#include <utility>
#include <vector>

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

// Start options that give the program exactly the hand-off variables in `set`, and none of the others.
platform::StartOptions handOffOptions(std::vector<std::pair<std::string, std::string>> set = {});

} // namespace convert
