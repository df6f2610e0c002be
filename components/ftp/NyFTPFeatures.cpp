/*
 * Keeps the trimmed feature lines of the latest FEAT reply, replaced whole by each Assign, and
 * looks names up in them.
 */
#include "NyFTPFeatures.h"

#include "NyUtils.h"

void TNyFTPFeatures::Assign(int16_t replyCode, const std::vector<std::string>& replyLines)
{
    FFeatures.clear();
    if (replyCode != 211)
        return;
    // The bound is i + 1 < size() because size() - 1 would wrap around on an empty reply.
    for (size_t i = 1; i + 1 < replyLines.size(); ++i)
        FFeatures.push_back(TrimText(replyLines[i]));
}

void TNyFTPFeatures::Clear()
{
    FFeatures.clear();
}

bool TNyFTPFeatures::Has(std::string_view name) const
{
    for (const std::string& feature : FFeatures) {
        const std::string_view listed(feature);
        if (listed.size() >= name.size() && SameTextNoCase(listed.substr(0, name.size()), name)
            && (listed.size() == name.size() || listed[name.size()] == ' '))
            return true;
    }
    return false;
}
