#include "core/convert/Mpeg4Statistics.h"

#include <cstdlib>
#include <string>

namespace convert {

std::optional<Mpeg4FirstPass> readMpeg4FirstPass(std::string_view statistics)
{
    // One line per frame: "in:0 out:0 type:1 q:365 itex:47068 ptex:0 mv:0 misc:634 ...;" where q is in
    // lambda units (118 per quantiser step) and the texture bits shrink in proportion to the quantiser.
    constexpr double kLambdaPerStep = 118.0;
    constexpr double kCoarsestQuantiser = 31.0;
    auto field = [](std::string_view line, std::string_view name) {
        const auto at = line.find(std::string(" ") + std::string(name) + ":");
        return at == std::string_view::npos ? -1.0 : std::atof(std::string(line.substr(at + name.size() + 2, 12)).c_str());
    };
    Mpeg4FirstPass pass;
    std::string_view rest(statistics);
    while (!rest.empty()) {
        const auto end = rest.find(';');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const double q = field(line, "q"), itex = field(line, "itex"), ptex = field(line, "ptex"),
                     mv = field(line, "mv"), misc = field(line, "misc");
        if (q <= 0 || itex < 0 || ptex < 0 || mv < 0 || misc < 0)
            continue;
        pass.leastBits += (itex + ptex) * (q / kLambdaPerStep) / kCoarsestQuantiser + mv + misc;
        ++pass.frames;
    }
    if (pass.frames == 0)
        return std::nullopt;
    return pass;
}

} // namespace convert
