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
    storeKey = Qua::String_c(product != nullptr ? product : "");
    storeKey += (suffix != nullptr ? suffix : "");
}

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
    recalled = true;
}

void SysGloBase_c::postprocessParaChange(int set, int column)
{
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
    static const char* const SourceItems = "Mod Wheel    Aftertouch   Breath Contr.Expression C.Foot Contr.  "
                                           "MIDI CC 16   MIDI CC 17   MIDI CC 18   MIDI CC 19   ";
    // clang-format off
    // createNum:   name              unit log   low  high  prec    default       width
    // createEnu:   name              unit low   high width default items         alternatives
    p[0].createNum( "Version",        "",  0.0f, 200, 9900, 2,      200,          0);
    // Reserved columns keep their place and type so stored blobs keep their layout.
    p[1].createCharPtr("", false, false, nullptr);
    p[2].createEnu( "unused",         "",  0,    1,   8,    1,      "Circular Linear ", nullptr);
    p[3].createOnOff("NoteDisplayType", 0);
    p[4].createOnOff("Pad Velocity", 1);
    p[5].createEnu( "PanMode",        "",  0,    1,   5,    1,      "EqVolEqPow", nullptr);
    p[6].createOnOff("Jump To Save Dir", 1);
    p[7].createEnu( "unused",         "",  0,    2,   8,    0,      "Red     LightRedWhite   ", nullptr);
    p[8].createCharPtr("Default Preset Path", false, false, nullptr);
    p[9].createCharPtr("", false, false, nullptr);
    p[10].createNum("unused",         "",  0.0f, 0,   9,    0,      0,            0);
    p[11].createCharPtr("Data Path", true, true, nullptr);
    p[12].createCharPtr("Version string to display", false, false, nullptr);
    p[13].createOnOff("", 0);
    p[14].createOnOff("EditIns follows Morp", 0);
    p[15].createOnOff("ECS follows EditIns", 0);
    p[16].createString("Default Library Path", false, false);
    p[17].createOnOff("Unused", 1);
    p[18].createOnOff("Close on Preset Select", 1);
    p[19].createEnu("GUI Resolution", "",  0,    1,   2,    0,      "M L ",       nullptr);
    p[20].createOnOff("Switch Env With Gen", 1);
    p[21].createOnOff("Allow Host to set program", 1);
    p[22].createNum("Vel Curve",      "",  0.0f, 0,   9,    0,      9,            0);
    p[23].createEnu("MW Source",      "",  0,    8,   13,   0,      SourceItems,  nullptr);
    p[24].createEnu("AT Source",      "",  0,    8,   13,   1,      SourceItems,  nullptr);
    p[25].createOnOff("Accept Program Change", 1);
    p[26].createOnOff("Accept MIDI Vol CC 7", 1);
    p[27].createOnOff("Load Startup Patch", 1);
    // clang-format on
    paraSet->spreadPara();
}

bool SysGlo_c::recall()
{
    if (!recalled) {
        SysGloBase_c::recall();
        if (paraSet != nullptr) {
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
    if (paraSet != nullptr)
        paraSet->getParaPath(0, DefaultLibraryPath, &libPath);
    return libPath;
}

void SysGlo_c::postprocessParaChange(int set, int column)
{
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
    const Tool::Disk::Path_c banks = ModuleManager_c::banksFolder(Disk_c::getPlugDir(nullptr), product.c_str());
    if (banks.empty())
        return banks;
    Qua::String_c file(FactoryStartupProgram);
    file += ".fxp";
    return banks / Tool::Disk::Path_c(FactoryBank) / Tool::Disk::Path_c(file);
}

void SysGlo_c::setLibPath()
{
    if (!recalled || paraSet == nullptr)
        return;
    Tool::Disk::Path_c p;
    paraSet->getParaPath(0, DefaultPresetPath, &p);
    paraSet->setParaPath(0, DefaultLibraryPath, p.getParent().getParent());
}
