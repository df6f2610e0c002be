#pragma once
// Objects whose settings can be copied from another object of a class they know.

#include <string>

class TPersistent {
public:
    virtual ~TPersistent() = default;
    // Copies the settings of `source`; the base accepts nothing and raises
    // EConvertError naming both classes.
    virtual void Assign(const TPersistent& source);
    virtual std::string ClassName() const = 0;
};
