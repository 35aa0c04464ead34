#include "core/convert/AdapterHandOff.h"

namespace convert {

platform::StartOptions handOffOptions(std::vector<std::pair<std::string, std::string>> set)
{
    platform::StartOptions options;
    options.withheldVariables = {kSourceRecordVariable, kInputDescriptorVariable, kPassFolderVariable, kAdapterPrintVariable};
    options.environment = std::move(set);
    return options;
}

} // namespace convert
