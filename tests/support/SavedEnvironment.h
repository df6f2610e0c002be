#pragma once
// Environment variables put back as they were (set to their old value, or unset) when the object
// goes, whatever the test set meanwhile.

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TSavedEnvironment {
public:
    explicit TSavedEnvironment(std::initializer_list<const char*> names = {});
    ~TSavedEnvironment();
    // One more variable to put back.
    void Save(const char* name);
    TSavedEnvironment(const TSavedEnvironment&) = delete;
    TSavedEnvironment& operator=(const TSavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};
