/*
 * Routes each of Path_c's platform hooks to WinPathRules in a one-line call, and passes the path
 * object itself wherever the rules take text.
 */
#include "foundation/Path.h"
#include "windows/WinPathRules.h"

// The Windows body of Path_c's platform rules.
namespace Tool::Disk {

namespace Rules = Tool::Disk::WinPathRules;

const char Path_c::PathSeparator = Rules::Separator;

void Path_c::prepareString(Qua::String_c& text)
{
    Rules::prepareString(text);
}

void Path_c::calcAbsoluteFlag()
{
    absolute = Rules::isAbsolute(*this);
}

bool Path_c::isRootPath(const Path_c& path)
{
    // The stored absolute flag is used here, so calcAbsoluteFlag must have run before this check.
    return Rules::isRoot(path, path.absolute);
}

Qua::String_c Path_c::stripDrive(const Qua::String_c& text, bool absolute)
{
    return Rules::stripDrive(text, absolute);
}

} // namespace Tool::Disk
