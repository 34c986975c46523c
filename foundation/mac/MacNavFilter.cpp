// The rules of the Mac OS X open chooser's object filter. Plain data only:
// the Windows builds compile and test them as well.

#include "foundation/mac/MacNavFilter.h"

namespace MacNavFilter {

namespace {

bool sameText(const Qua::String_c& a, const char* b)
{
    return a.compare(Qua::String_c(b), false) == 0;
}

} // namespace

Matches_s matchesOf(const Tool::Disk::Extension_c& patterns)
{
    Matches_s out;
    for (unsigned i = 0; i < patterns.count(); ++i) {
        const Qua::String_c pattern = patterns[i];
        if (pattern.size() < 3)
            continue;
        const Qua::String_c text(pattern.substr(2));
        if (sameText(text, "APP")) {
            out.fileTypes.push_back(TypeAPPL);
        } else if (sameText(text, "AIF")) {
            out.fileTypes.push_back(TypeAIFF);
            out.fileTypes.push_back(TypeAIFC);
        } else if (sameText(text, "WAV")) {
            out.fileTypes.push_back(TypeWAVE);
        } else if (sameText(text, "TXT")) {
            out.fileTypes.push_back(TypeTEXT);
        }
        out.extensions.push_back(text);
    }
    return out;
}

bool offersPackages(const Tool::Disk::Extension_c& patterns)
{
    return patterns.count() > 0 && sameText(patterns[0], "*.app");
}

Qua::String_c proposedSaveName(const Matches_s& matches)
{
    Qua::String_c name("Untitled");
    // "*" (from "*.*") stands for any file, not for an extension.
    if (!matches.extensions.empty() && matches.extensions.front() != "*") {
        name.push_back('.');
        name.append(matches.extensions.front());
    }
    return name;
}

bool showsItem(const Item_s& item, const Matches_s& matches)
{
    if (!item.isFileSystemItem)
        return false;
    if (item.isFolder || item.mode == ShortCutVolumes || item.mode == LocationPopup)
        return true;
    if (!item.infoRead)
        return false;
    for (const Qua::String_c& text : matches.extensions) {
        // "*.*" is the chooser's "any file", as it is on Windows.
        if (text == "*")
            return true;
        if (item.hasExtension && item.extension.compare(text, false) == 0)
            return true;
    }
    for (uint32_t type : matches.fileTypes) {
        if (item.fileType == type)
            return true;
    }
    return false;
}

} // namespace MacNavFilter
