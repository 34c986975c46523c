#pragma once

#include "foundation/String.h"

// Mac OS X path rules: '/' separates, ':' is the old Carbon separator and is
// dropped, '\' is taken for '/'.
namespace Tool::Disk::MacPathRules {

constexpr char Separator = '/';

void prepareString(Qua::String_c& text);
bool isAbsolute(const Qua::String_c& text);
// Never true for a text that isAbsolute accepts: a lone '/' is relative.
bool isRoot(const Qua::String_c& text, bool absolute);
// What convertToRelative drops before the leading separator: nothing.
Qua::String_c stripDrive(const Qua::String_c& text, bool absolute);

} // namespace Tool::Disk::MacPathRules
