// The bundle's one exported entry, linked into every bundle: the host looks
// it up by name, gets the plug-in's process group with its effect types
// made, and deletes the group when it lets the bundle go.
#include "platform/rtas/BundleEntry.h"

#include "platform/rtas/CProcessGroup.h"

extern "C" __attribute__((visibility("default"))) CProcessGroup* RTASBundleMain()
{
    CProcessGroup* group = CProcessGroup::CreateProcessGroup();
    if (group != nullptr) {
        group->CreateEffectTypes();
    }
    return group;
}
