/*
 * Copies variables as they are saved and writes them back in that order on destruction.
 */
#include "SavedEnvironment.h"

#include <cstdlib>

TSavedEnvironment::TSavedEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        Save(name);
}

void TSavedEnvironment::Save(const char* name)
{
    const char* value = std::getenv(name);
    // The optional keeps an unset variable apart from an empty one.
    FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

TSavedEnvironment::~TSavedEnvironment()
{
    for (const auto& [name, value] : FSaved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}
