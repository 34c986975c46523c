#pragma once

#include "foundation/String.h"

namespace Tool::Disk {

// A file or folder path. Built from text it normalises itself with the
// build's rules (forbidden characters, separators) and works out whether it
// is absolute; copies keep text and flag as they are.
class Path_c : public Qua::String_c {
public:
    Path_c() = default;
    Path_c(const Qua::String_c& text);
    Path_c(const std::string& text) : Path_c(Qua::String_c(text)) {}
    Path_c(const char* text);
    Path_c(const Path_c&) = default;
    Path_c& operator=(const Path_c&) = default;
    Path_c& operator=(const char* text);

    static const char PathSeparator;
    static const Path_c EmptyPath;

    bool isAbsolute() const { return absolute; }

    Path_c& operator/=(const Path_c& right);

    void convertToRelative();
    Qua::String_c getExt() const;
    Path_c getExtStripped() const;
    Path_c getTopLevelStripped() const;
    Path_c getParent() const;
    Path_c getLeaf() const;
    bool isIdenticalPath(const Path_c& other) const;
    bool isAtOrBelowPath(const Path_c& base) const;

    static bool isRootPath(const Path_c& path);

    // The build's normalisation of a text and its absolute test.
    static void prepareString(Qua::String_c& text);
    void calcAbsoluteFlag();

private:
    // What convertToRelative drops before the leading separator.
    static Qua::String_c stripDrive(const Qua::String_c& text, bool absolute);

    bool absolute = false;
};

Path_c operator/(const Path_c& a, const Path_c& b);

} // namespace Tool::Disk
