#pragma once

#include "foundation/String.h"

#include <vector>

namespace Tool::Disk {

// File extensions parsed from one blank-separated text ("*.fxp *.FXP").
// Entries keep their words unchanged; how one matches a file name is the
// user's business.
class Extension_c {
public:
    Extension_c() = default;
    explicit Extension_c(const Qua::String_c& text) { setExtensions(text); }

    void setExtensions(const Qua::String_c& text);
    void setExtensions(const char* text);
    void setExtensions(const Extension_c& other) { setExtensions(other.source); }

    // Entry i, or the empty text past the end.
    Qua::String_c operator[](unsigned i) const;

    unsigned count() const { return static_cast<unsigned>(list.size()); }
    const Qua::String_c& getSource() const { return source; }

private:
    std::vector<Qua::String_c> list;
    Qua::String_c source;
};

} // namespace Tool::Disk
