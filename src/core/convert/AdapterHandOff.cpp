#include "core/convert/AdapterHandOff.h"

#include <cstddef>

namespace convert {

namespace {

// Linux refuses an environment string of 128 KiB and more; a record is a few KiB unless the file has
// hundreds of streams or chapters.
constexpr std::size_t kRecordLimit = 120 * 1024;

} // namespace

platform::StartOptions handOffOptions(const InputHandOff& handed)
{
    platform::StartOptions options;
    options.withheldVariables = {kSourceRecordVariable, kInputDescriptorVariable, kPassFolderVariable, kAdapterPrintVariable};
    if (handed.descriptor >= 0) {
        options.environment.emplace_back(kInputDescriptorVariable, std::to_string(handed.descriptor));
        options.inheritedDescriptors = {handed.descriptor};
    }
    if (!handed.record.empty() && handed.record.size() < kRecordLimit)
        options.environment.emplace_back(kSourceRecordVariable, handed.record);
    if (!handed.passFolder.empty())
        options.environment.emplace_back(kPassFolderVariable, handed.passFolder);
    if (handed.printOnly)
        options.environment.emplace_back(kAdapterPrintVariable, "1");
    return options;
}

} // namespace convert
