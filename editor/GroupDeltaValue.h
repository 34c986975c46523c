#pragma once

#include "framework/PSUData.h"

// The change of a parameter's 0..1 value that one user action made (new
// minus old), handed to the group edit of the plug-in object.
class GroupDeltaValue_c : public PSUData_i {
public:
    explicit GroupDeltaValue_c(float delta = 0.0f)
        : delta(delta)
    {
    }
    float getDelta() const { return delta; }
    void setDelta(float value) { delta = value; }

private:
    float delta;
};
