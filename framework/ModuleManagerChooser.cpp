// Apart from the rest of the module manager, so that only a plug-in object
// that shows choosers links the chooser's platform body.
#include "foundation/FileDialog.h"
#include "framework/ModuleManager.h"

using Tool::Disk::Path_c;

Path_c ModuleManager_c::showChooser(FileDialogOwner_i* owner, const ModuleChooser_t& request)
{
    FileDialog_c chooser(owner);
    chooser.title = request.title.c_str();
    chooser.typeText = request.typeText.c_str();
    chooser.setExt(request.extensions.c_str());
    chooser.mode = request.load ? FileDialog_c::OpenFile : FileDialog_c::SaveFile;
    if (request.start != nullptr)
        chooser.setPath(*request.start);
    else
        chooser.setRegKey(request.key.c_str());
    return chooser.run();
}
