/*
 * Holds system-wide settings under a store key of product name plus suffix, apart from any song
 * state. They are recalled lazily on first use and written back after every change. SysGlo_c
 * defines the 28-column set and manages the startup preset. The full path of the startup preset
 * lives under its own key, while the columns hold a short bank/name form and the library folder
 * derived from it. The first recall must happen before any store, which is why both
 * postprocessParaChange methods check recalled first.
 */
#include "framework/SysGlo.h"

#include "foundation/Disk.h"
#include "foundation/OsLib.h"
#include "framework/ModuleManager.h"
#include "framework/ParaSet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// ---- SysGloBase_c ----

SysGloBase_c::SysGloBase_c(const char* product, const char* suffix)
{
    // A null product or suffix counts as empty, so the key is simply product followed by suffix.
    storeKey = Qua::String_c(product != nullptr ? product : "");
    storeKey += (suffix != nullptr ? suffix : "");
}

// Runs at most once, because recalled is set even when nothing could be read, so a missing or bad
// chunk is not looked for again. setChunk gets the size declared in the chunk's header rather than
// the stored length, and a non-positive declared size skips the load. The recalled buffer is freed
// whether or not it was read.
bool SysGloBase_c::recall()
{
    if (paraSet == nullptr)
        return false;
    if (recalled)
        return true;
    bool read = false;
    void* data = nullptr;
    int size = 0;
    if (OsLib_c::recallChunk(storeKey.c_str(), &data, &size) && data != nullptr) {
        const int64_t declared = ParaSet_c::declaredChunkSize(data, size, paraSet->getChunkId());
        if (declared > 0)
            read = paraSet->setChunk(data, static_cast<int>(declared), 0) > 0;
    }
    std::free(data);
    recalled = true;
    return read;
}

void SysGloBase_c::store()
{
    if (paraSet == nullptr)
        return;
    const int size = paraSet->getChunkSize(0);
    if (size <= 0)
        return;
    const int capacity = size + 65;
    int* buf = static_cast<int*>(std::malloc(static_cast<size_t>(capacity)));
    if (buf == nullptr)
        return;
    const int written = paraSet->getChunk(buf, capacity, 0);
    if (written > 0)
        OsLib_c::rememberChunk(storeKey.c_str(), buf, written);
    std::free(buf);
    // Marks the set as recalled so that a later recall does not replace the values just written
    // with the older stored ones.
    recalled = true;
}

void SysGloBase_c::postprocessParaChange(int set, int column)
{
    // Reads the stored chunk before the first store, so store never overwrites it without it
    // having been read.
    if (!recalled)
        recall();
    Part_c::postprocessParaChange(set, column);
    store();
}

// ---- SysGlo_c ----

SysGlo_c::SysGlo_c(const char* product_, bool withStartupPreset)
    : SysGloBase_c(product_, "SysGlo")
    , product(product_ != nullptr ? product_ : "")
{
    // Without a startup preset, sppKey stays empty, which makes recall and postprocessParaChange
    // take the setLibPath branch instead of updateSPPData.
    if (withStartupPreset) {
        sppKey = product;
        sppKey += "_SPP";
    }
}

void SysGlo_c::getParaSetPtr(ParaSet_c** slot)
{
    createParaSet(slot, 1, Columns);
    if (paraSet == nullptr)
        return;
    paraSet->setOrder(0);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    // Enum entries are fixed-width text: each of these 9 items is 13 characters, matching the
    // width 13 and the range 0–8 of the MW and AT rows. Likewise "EqVolEqPow" splits into two
    // entries of width 5, and "M L XL" into "M ", "L " and "XL" at width 2.
    static const char* const SourceItems = "Mod Wheel    Aftertouch   Breath Contr.Expression C.Foot Contr.  "
                                           "MIDI CC 16   MIDI CC 17   MIDI CC 18   MIDI CC 19   ";
    // clang-format off
    // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
    p[0].createNum(   { .name = "Version",                   .low = 200, .high = 9900, .precision = 2, .def = 200 });
    // Reserved columns keep their place and type so stored blobs keep their layout.
    p[1].createCharPtr("", false, false, nullptr);
    p[2].createEnu(   { .name = "unused",                    .low = 0,   .high = 1,    .width = 8,     .def = 1,  .entries = "Circular Linear " });
    p[3].createOnOff( { .name = "NoteDisplayType",                                                     .def = 0 });
    p[4].createOnOff( { .name = "Pad Velocity",                                                        .def = 1 });
    p[5].createEnu(   { .name = "PanMode",                   .low = 0,   .high = 1,    .width = 5,     .def = 1,  .entries = "EqVolEqPow" });
    p[6].createOnOff( { .name = "Jump To Save Dir",                                                    .def = 1 });
    p[7].createEnu(   { .name = "unused",                    .low = 0,   .high = 2,    .width = 8,     .def = 0,  .entries = "Red     LightRedWhite   " });
    p[8].createCharPtr("Default Preset Path", false, false, nullptr);
    p[9].createCharPtr("", false, false, nullptr);
    p[10].createNum(  { .name = "unused",                    .low = 0,   .high = 9,    .precision = 0, .def = 0 });
    p[11].createCharPtr("Data Path", true, true, nullptr);
    p[12].createCharPtr("Version string to display", false, false, nullptr);
    p[13].createOnOff({ .name = "",                                                                    .def = 0 });
    p[14].createOnOff({ .name = "EditIns follows Morp",                                                .def = 0 });
    p[15].createOnOff({ .name = "ECS follows EditIns",                                                 .def = 0 });
    p[16].createString("Default Library Path", false, false);
    p[17].createOnOff({ .name = "Unused",                                                              .def = 1 });
    p[18].createOnOff({ .name = "Close on Preset Select",                                              .def = 1 });
#ifdef _WIN32
    // Only the Windows builds carry the editor's pictures at 200 per cent.
    p[19].createEnu(  { .name = "GUI Resolution",            .low = 0,   .high = 2,    .width = 2,     .def = 0,  .entries = "M L XL" });
#else
    // Builds other than Windows offer only the first two resolutions.
    p[19].createEnu(  { .name = "GUI Resolution",            .low = 0,   .high = 1,    .width = 2,     .def = 0,  .entries = "M L " });
#endif
    p[20].createOnOff({ .name = "Switch Env With Gen",                                                 .def = 1 });
    p[21].createOnOff({ .name = "Allow Host to set program",                                           .def = 1 });
    p[22].createNum(  { .name = "Vel Curve",                 .low = 0,   .high = 9,    .precision = 0, .def = 9 });
    p[23].createEnu(  { .name = "MW Source",                 .low = 0,   .high = 8,    .width = 13,    .def = 0,  .entries = SourceItems });
    p[24].createEnu(  { .name = "AT Source",                 .low = 0,   .high = 8,    .width = 13,    .def = 1,  .entries = SourceItems });
    p[25].createOnOff({ .name = "Accept Program Change",                                               .def = 1 });
    p[26].createOnOff({ .name = "Accept MIDI Vol CC 7",                                                .def = 1 });
    p[27].createOnOff({ .name = "Load Startup Patch",                                                  .def = 1 });
    // clang-format on
    paraSet->spreadPara();
}

bool SysGlo_c::recall()
{
    if (!recalled) {
        SysGloBase_c::recall();
        if (paraSet != nullptr) {
            // The startup preset's full path is read from its own key and put into the column,
            // then updateSPPData turns it into the short form and the library folder.
            if (!sppKey.empty()) {
                Tool::Disk::Path_c stored;
                OsLib_c::recallPathCore(sppKey.c_str(), &stored);
                paraSet->setParaPath(0, DefaultPresetPath, stored);
                updateSPPData();
            } else {
                setLibPath();
            }
        }
    }
    return wasRecalled();
}

Tool::Disk::Path_c SysGlo_c::getSPP()
{
    if (!recalled)
        recall();
    // Each call rereads the key, so the result is the full stored path and not the column's short
    // form. It stays empty when there is no sppKey or nothing is stored.
    sppPath = Tool::Disk::Path_c();
    if (!sppKey.empty())
        OsLib_c::recallPathCore(sppKey.c_str(), &sppPath);
    return sppPath;
}

Tool::Disk::Path_c SysGlo_c::getLibPath()
{
    if (!recalled)
        recall();
    libPath = Tool::Disk::Path_c();
    // Reads the library folder from its column after making sure the settings have been recalled.
    if (paraSet != nullptr)
        paraSet->getParaPath(0, DefaultLibraryPath, &libPath);
    return libPath;
}

void SysGlo_c::postprocessParaChange(int set, int column)
{
    // Changes made before the first recall are neither handled nor stored.
    if (!recalled)
        return;
    if (column == DefaultPresetPath) {
        if (!sppKey.empty())
            updateSPPData();
        else
            setLibPath();
    }
    SysGloBase_c::postprocessParaChange(set, column);
}

// Example: a column holding "/lib/Bank/Lead.fxp" becomes "Bank/Lead", the library column becomes
// "/lib", and the key keeps "/lib/Bank/Lead.fxp". On builds other than Windows, an empty column
// falls back to the factory startup preset.
void SysGlo_c::updateSPPData()
{
    if (sppKey.empty() || paraSet == nullptr)
        return;
    Tool::Disk::Path_c p;
    paraSet->getParaPath(0, DefaultPresetPath, &p);
#ifndef _WIN32
    if (p.empty())
        p = factoryStartupPreset();
#endif
    // The short form left in the column is not absolute: nothing to do.
    if (!p.isAbsolute())
        return;
    const Tool::Disk::Path_c bankFolder = p.getParent();
    paraSet->setParaPath(0, DefaultPresetPath, bankFolder.getLeaf() / p.getLeaf().getExtStripped());
    paraSet->setParaPath(0, DefaultLibraryPath, bankFolder.getParent());
    store();
    OsLib_c::rememberStringCore(sppKey.c_str(), p.c_str());
}

Tool::Disk::Path_c SysGlo_c::factoryStartupPreset() const
{
    // Builds banks/FactoryBank/FactoryStartupProgram.fxp, or returns an empty path when no banks
    // folder is found.
    const Tool::Disk::Path_c banks = ModuleManager_c::banksFolder(Disk_c::getPlugDir(nullptr), product.c_str());
    if (banks.empty())
        return banks;
    Qua::String_c file(FactoryStartupProgram);
    file += ".fxp";
    return banks / Tool::Disk::Path_c(FactoryBank) / Tool::Disk::Path_c(file);
}

void SysGlo_c::setLibPath()
{
    // Sets the library to the preset path's grandparent, so "/lib/Bank/Lead.fxp" gives "/lib"; it
    // does nothing before recall.
    if (!recalled || paraSet == nullptr)
        return;
    Tool::Disk::Path_c p;
    paraSet->getParaPath(0, DefaultPresetPath, &p);
    paraSet->setParaPath(0, DefaultLibraryPath, p.getParent().getParent());
}
