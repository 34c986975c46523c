#include "foundation/mac/MacPathRules.h"

namespace Tool::Disk::MacPathRules {

void prepareString(Qua::String_c& text)
{
    text.replace('*', '_', 0);
    text.replace('|', '_', 0);
    text.replace('"', '_', 0);
    text.replace('?', '_', 0);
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
