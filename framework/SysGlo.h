#pragma once

#include "foundation/Path.h"
#include "foundation/String.h"
#include "framework/ChunkId.h"
#include "framework/Part.h"

// A part whose one set lives in the settings store as a hex-coded parameter
// chunk under `storeKey`, read once and rewritten after every change.
class SysGloBase_c : public Part_c {
public:
    SysGloBase_c(const char* product, const char* suffix);

    // Reads the stored chunk into set 0 once; true when one was read. Later
    // calls return true at once. A stored chunk with another id, or shorter
    // than its own size word says, is not read: the defaults stay.
    virtual bool recall();
    virtual bool wasRecalled() { return recalled; }
    // Writes set 0 to the store.
    virtual void store();
    // recall when needed, the part's own postprocessing, then store.
    void postprocessParaChange(int set, int column) override;

    const Qua::String_c& getStoreKey() const { return storeKey; }

protected:
    bool recalled = false;
    Qua::String_c storeKey;
};

// The per-user system settings, with the startup preset path kept under
// its own key and the library folder derived from it.
class SysGlo_c : public SysGloBase_c {
public:
    static constexpr int ChunkId = chunkIdOf("SYPS");
    static constexpr int Columns = 28;

    static constexpr int PadVelocity = 4;
    static constexpr int PanMode = 5;
    static constexpr int JumpToSaveDir = 6;
    static constexpr int DefaultPresetPath = 8;
    static constexpr int DataPath = 11;
    static constexpr int VersionText = 12;
    static constexpr int DefaultLibraryPath = 16;
    static constexpr int CloseOnPresetSelect = 18;
    static constexpr int GuiResolution = 19;
    static constexpr int AllowHostProgram = 21;
    static constexpr int VelCurve = 22;
    static constexpr int MWSource = 23;
    static constexpr int ATSource = 24;
    static constexpr int AcceptProgramChange = 25;
    static constexpr int AcceptMidiVol = 26;
    static constexpr int LoadStartupPatch = 27;

    // withStartupPreset: the startup preset path is kept under product + "_SPP".
    SysGlo_c(const char* product, bool withStartupPreset);

    // Base recall, then the startup preset path (or the library folder).
    // Returns whether the settings count as recalled.
    bool recall() override;
    // The full startup preset path as stored.
    virtual Tool::Disk::Path_c getSPP();
    // The library folder.
    virtual Tool::Disk::Path_c getLibPath();
    // Nothing before the settings were recalled.
    void postprocessParaChange(int set, int column) override;
    void getParaSetPtr(ParaSet_c** slot) override;
    int getChunkId() override { return ChunkId; }

    // An absolute path in column 8 is split: column 8 keeps bank folder and
    // preset name, column 16 the library folder, the full path goes under
    // the startup preset key.
    void updateSPPData();
    // Without a startup preset key: column 16 := the parent of the parent of column 8.
    void setLibPath();

    const Qua::String_c& getSppKey() const { return sppKey; }

    // The preset used when none was ever chosen (Mac OS X builds only): the
    // factory bank's startup program in the product's banks folder of the
    // data folder ("/Library/Application Support/Quarvel/<product>
    // Banks/Factory Presets/" on a Mac); empty when there is no data folder.
    Tool::Disk::Path_c factoryStartupPreset() const;
    static constexpr const char* FactoryBank = "Factory Presets";
    static constexpr const char* FactoryStartupProgram = "Init"; // its file: + ".fxp"

protected:
    Tool::Disk::Path_c libPath;
    Tool::Disk::Path_c sppPath;
    Qua::String_c sppKey;
    Qua::String_c product;
};
