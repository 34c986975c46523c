/*
 * Keeps the source text for copying and splits it at blanks into entries; an index past the end
 * yields the empty string.
 */
#include "foundation/Extension.h"

namespace Tool::Disk {

void Extension_c::setExtensions(const Qua::String_c& text)
{
    source = text;
    source.tokenize(list, ' ');
}

void Extension_c::setExtensions(const char* text)
{
    setExtensions(Qua::String_c(text != nullptr ? text : ""));
}

Qua::String_c Extension_c::operator[](unsigned i) const
{
    return i < list.size() ? list[i] : Qua::String_c::EmptyString;
}

} // namespace Tool::Disk
