#pragma once

// Data that goes with a product-specific update (Synth::ProductSpecificUpdate):
// each kind of update brings its own subclass.
class PSUData_i {
public:
    virtual ~PSUData_i() = default;
};
