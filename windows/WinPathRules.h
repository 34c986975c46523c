#pragma once

#include "foundation/String.h"

// Windows path rules: '\' separates, '/' is taken for '\', a drive letter
// with its colon ('C:\') starts an absolute path.
namespace Tool::Disk::WinPathRules {

constexpr char Separator = '\\';

void prepareString(Qua::String_c& text);
bool isAbsolute(const Qua::String_c& text);
bool isRoot(const Qua::String_c& text, bool absolute);
// 'C:\Lib\x' becomes '\Lib\x'; other texts stay as they are.
Qua::String_c stripDrive(const Qua::String_c& text, bool absolute);

} // namespace Tool::Disk::WinPathRules
