/*
 * Mac path rules: prepareString replaces reserved characters, drops colons and turns backslashes
 * into slashes; a path is absolute by its leading slash and has no drive to strip.
 */
#include "foundation/mac/MacPathRules.h"

#include "foundation/ReservedPathChars.h"

namespace Tool::Disk::MacPathRules {

void prepareString(Qua::String_c& text)
{
    replaceReservedPathChars(text);
    text.replace(":", "", 0);
    text.replace('\\', '/', 0);
}

bool isAbsolute(const Qua::String_c& text)
{
    return text.size() >= 2 && text[0] == '/';
}

bool isRoot(const Qua::String_c& text, bool absolute)
{
    return absolute && text == "/";
}

Qua::String_c stripDrive(const Qua::String_c& text, bool)
{
    return text;
}

} // namespace Tool::Disk::MacPathRules
