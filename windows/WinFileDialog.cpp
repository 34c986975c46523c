// The Windows body of FileDialog_c::run. The Windows chooser comes with the
// Windows editor; until then nothing is shown and the run ends as a cancel
// does, with the empty path, so callers take their usual no-choice path.
#include "foundation/FileDialog.h"

using Tool::Disk::Path_c;

Path_c FileDialog_c::run()
{
    return Path_c::EmptyPath;
}
