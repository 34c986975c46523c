/*
 * Implements path arithmetic over the platform rules. Construction from text normalises it and
 * sets the absolute flag, while the join, parent, leaf and extension helpers slice the text at the
 * last separator or dot. isAtOrBelowPath climbs parents until it finds a match or the parent stops
 * changing.
 */
#include "foundation/Path.h"
#include "foundation/mac/MacPathRules.h"
#include "windows/WinPathRules.h"

namespace Tool::Disk {

// The separator, the normalisation, the absolute and root tests and the
// drive a relative path drops are the platform's: both platforms' rules are
// built everywhere (so they can be tested on any machine), and Path_c takes
// the set of the platform it is built for.
#ifdef _WIN32
namespace Rules = Tool::Disk::WinPathRules;
#else
namespace Rules = Tool::Disk::MacPathRules;
#endif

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
    return Rules::isRoot(path, path.absolute);
}

Qua::String_c Path_c::stripDrive(const Qua::String_c& text, bool absolute)
{
    return Rules::stripDrive(text, absolute);
}

const Path_c Path_c::EmptyPath;

Path_c::Path_c(const Qua::String_c& text) : Qua::String_c(text)
{
    prepareString(*this);
    calcAbsoluteFlag();
}

Path_c::Path_c(const char* text) : Path_c(Qua::String_c(text != nullptr ? text : "")) {}

Path_c& Path_c::operator=(const char* text)
{
    return *this = Path_c(text);
}

Path_c& Path_c::operator/=(const Path_c& right)
{
    // An absolute right side replaces the whole path; otherwise the text is appended without being
    // normalised again.
    if (right.absolute)
        return *this = right;
    if (!right.empty()) {
        push_back(PathSeparator);
        append(right);
    }
    return *this;
}

Path_c operator/(const Path_c& a, const Path_c& b)
{
    if (b.isAbsolute() || a.empty())
        return b;
    if (b.empty())
        return a;
    Qua::String_c joined(a);
    // Testing the last character avoids a doubled separator after a root that already ends in one;
    // the constructor normalises the joined text.
    if (joined.back() != Path_c::PathSeparator)
        joined.push_back(Path_c::PathSeparator);
    joined.append(b);
    return Path_c(joined);
}

void Path_c::convertToRelative()
{
    if (!absolute)
        return;
    // stripDrive removes what comes before the leading separator, then erase drops that separator
    // itself, leaving entries joined by separators only.
    Qua::String_c::operator=(stripDrive(*this, absolute));
    erase(0, 1);
    absolute = false;
}

Qua::String_c Path_c::getExt() const
{
    const size_type dot = rfind('.');
    if (dot == npos)
        return Qua::String_c::EmptyString;
    return Qua::String_c(substr(dot + 1));
}

Path_c Path_c::getExtStripped() const
{
    const size_type dot = rfind('.');
    const size_type separator = rfind(PathSeparator);
    // Example: in "v1.2" followed by a separator and "preset", the dot lies before the last
    // separator, so the text is kept whole.
    if (dot != npos && (separator == npos || dot > separator))
        return Path_c(Qua::String_c(substr(0, dot)));
    return Path_c(static_cast<const Qua::String_c&>(*this));
}

Path_c Path_c::getTopLevelStripped() const
{
    // Working on the relative form keeps an absolute path's root from counting as an entry.
    // "a/b/c" gives "b/c", and a single entry gives the empty path, which ends the loops in
    // resolveStartFolder.
    Path_c relative(*this);
    relative.convertToRelative();
    const size_type separator = relative.find(PathSeparator);
    if (separator == npos)
        return EmptyPath;
    return Path_c(Qua::String_c(relative.substr(separator + 1)));
}

Path_c Path_c::getParent() const
{
    if (empty())
        return EmptyPath;
    // A root is its own parent, and so is a single entry without a separator; isAtOrBelowPath
    // stops at this fixed point.
    if (isRootPath(*this))
        return *this;
    const size_type separator = rfind(PathSeparator);
    if (separator == npos)
        return *this;
    return Path_c(Qua::String_c(substr(0, separator)));
}

Path_c Path_c::getLeaf() const
{
    const size_type separator = rfind(PathSeparator);
    if (separator == npos)
        return *this;
    return Path_c(Qua::String_c(substr(separator + 1)));
}

bool Path_c::isIdenticalPath(const Path_c& other) const
{
    return compare(other, false) == 0;
}

bool Path_c::isAtOrBelowPath(const Path_c& base) const
{
    Path_c walk(*this);
    // Each pass either returns or moves walk to a strictly shorter prefix, so the loop ends. The
    // comparison ignores letter case.
    for (;;) {
        if (walk.isIdenticalPath(base))
            return true;
        Path_c parent = walk.getParent();
        if (parent.isIdenticalPath(walk))
            return false;
        walk = std::move(parent);
    }
}

} // namespace Tool::Disk
