#pragma once
// The root of the component set: components, interceptors and the
// anti-freeze all derive from it.

#include "Component.h"

class TNyBaseComponent : public TComponent {
public:
    explicit TNyBaseComponent(TComponent* owner)
        : TComponent(owner)
    {
    }
};
