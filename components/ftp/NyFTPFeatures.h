#pragma once
// What a server's FEAT reply lists: one feature per line between the
// reply's first and last lines, each a name with optional parameters
// ("MLST type*;size*;", "REST STREAM", "UTF8").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TNyFTPFeatures {
public:
    // Takes the lines of a 211 reply; any other reply means no features.
    void Assign(int16_t replyCode, const std::vector<std::string>& replyLines);
    void Clear();
    // True when a listed feature is `name` (any case), alone or followed by a
    // blank and its parameters: "MLST" matches "MLST type*;", "MLS" does not.
    bool Has(std::string_view name) const;

private:
    std::vector<std::string> FFeatures;
};
