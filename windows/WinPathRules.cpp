/*
 * Decides Windows path forms on plain text; the drive form is an ASCII letter, ':' and '\' at the
 * very start.
 */
#include "windows/WinPathRules.h"

#include "foundation/ReservedPathChars.h"

namespace Tool::Disk::WinPathRules {
namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hasDriveForm(const Qua::String_c& text)
{
    return text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':' && text[2] == '\\';
}

} // namespace

void prepareString(Qua::String_c& text)
{
    replaceReservedPathChars(text);
    text.replace('/', '\\', 0);
    text.replace(":", "", 2); // a drive colon at position 1 stays
    // A leading colon is blanked and trimmed away.
    if (!text.empty() && text[0] == ':') {
        text[0] = ' ';
        text.trim();
    }
}

bool isAbsolute(const Qua::String_c& text)
{
    if (text.size() < 2)
        return false;
    // A lone '\' is not absolute but '\x' is, and 'C:' without '\' is neither.
    return hasDriveForm(text) || text[0] == '\\';
}

bool isRoot(const Qua::String_c& text, bool absolute)
{
    return absolute && text.size() == 3 && hasDriveForm(text);
}

Qua::String_c stripDrive(const Qua::String_c& text, bool absolute)
{
    // substr(2) keeps the '\', so 'C:\' gives '\'.
    if (absolute && hasDriveForm(text))
        return Qua::String_c(text.substr(2));
    return text;
}

} // namespace Tool::Disk::WinPathRules
