/*
 * Registers the plug-in with the kit. CreateProcessGroup makes the group, whose constructor sets
 * the plug-in's names and maker. CreateEffectTypes then builds the single effect type, whose
 * attached creator, NewSynthProcessV7, makes each process.
 */
#include "rtas/CSynthProcessGroup.h"

#include "rtas/CSynthProcessRTAS7.h"

#include <new>

namespace {

constexpr const char* kNames = "mirandel\nmira\nmi";
constexpr long kCategory = 8192;

} // namespace

CProcessGroup* CProcessGroup::CreateProcessGroup()
{
    // Allocation failure yields null rather than an exception.
    return new (std::nothrow) CSynthProcessGroup;
}

CEffectProcess* NewSynthProcessV7()
{
    return new (std::nothrow) CSynthProcessRTAS7;
}

CSynthProcessGroup::CSynthProcessGroup()
{
    DefinePlugInNamesAndVersion(kNames, 1);
    DefineManufacturerNamesAndID("Quarvel\nQuar\nQV", kManufacturerID);
    AddGestalt(14);
}

void CSynthProcessGroup::CreateEffectTypes()
{
    CEffectTypeRTAS* type = new (std::nothrow) CEffectTypeRTAS(kTypeID, kTypeID, kCategory);
    // If the type cannot be made, the group is left with no effect type at all.
    if (type == nullptr) {
        return;
    }
    type->DefineTypeNames(kNames);
    type->AddGestalt(8);
    type->DefineSampleRateSupport(6);
    type->DefineStemFormats(kStemFormatStereo, kStemFormatStereo, kStemFormatMono);
    type->DefinePageTableName("PageTables");
    type->AddGestalt(48);
    // Each process of this type is made by NewSynthProcessV7, which may return null.
    type->AttachEffectProcessCreator(NewSynthProcessV7, 0);
    type->AddGestalt(55);
    AddEffectType(type);
}
