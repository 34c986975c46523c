// The start-folder rule of the chooser, apart from the rest of the class: it
// is plain path arithmetic and the same in every build.

#include "foundation/FileDialog.h"

using Tool::Disk::Path_c;

Path_c FileDialog_c::resolveStartFolder(const Path_c& libraryFolder, Path_c start)
{
    // Each pass shortens start by at least its first entry, so both loops end.
    Path_c result(libraryFolder);
    while (!start.empty() && start.IndexOf("..", false) == 0) {
        result = result.getParent();
        start = start.getTopLevelStripped();
    }
    while (!start.empty() && start.IndexOf(".", false) == 0)
        start = start.getTopLevelStripped();
    if (!start.empty())
        result /= start;
    return result;
}
