#pragma once

#include "foundation/String.h"

namespace Tool::Disk {

// The characters that no file system of either platform takes in a name
// (and that shells read as patterns) become '_', on every build.
inline void replaceReservedPathChars(Qua::String_c& text)
{
    for (char reserved : {'*', '|', '"', '?'})
        text.replace(reserved, '_', 0);
}

} // namespace Tool::Disk
