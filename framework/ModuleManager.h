#pragma once

#include "foundation/Disk.h"
#include "foundation/Path.h"
#include "foundation/String.h"

#include <cstdint>

class FileDialogOwner_i;
class Part_c;

// What the module chooser is to show.
struct ModuleChooser_t {
    Qua::String_c title; // "Load <kind> Parameters", "Save <kind> Parameters"
    Qua::String_c typeText; // "<kind> Parameters"
    Qua::String_c extensions; // "*.mod"
    Qua::String_c key; // the remembered folder's settings key, when there is no start
    bool load = true; // a file to open, else a file name to save under
    const Tool::Disk::Path_c* start = nullptr; // opens there and remembers nothing
};

// What the module manager needs of the plug-in object.
class ModuleHost_i {
public:
    virtual ~ModuleHost_i() = default;
    // Shows the chooser (ModuleManager_c::showChooser with the object as the
    // chooser's owner) and returns the choice, or the empty path.
    virtual Tool::Disk::Path_c runModuleChooser(const ModuleChooser_t& request) = 0;
    // The product text ("mirandel"): the settings keys of module folders.
    virtual const char* getProductText() = 0;
    // Makes sure the settings key of kind's module folder holds a folder.
    virtual void checkRegForModPath(const char* kind) = 0;
    // Whether instrument ins exists.
    virtual bool hasInstrument(int ins) = 0;
    // Switches MIDI reception of instrument ins on or off.
    virtual void setReceiveMIDI(int ins, bool on) = 0;
    // Ends the notes of instrument ins at once.
    virtual void hardNoteOff(int ins) = 0;
    // The settings forced after every load of instrument ins.
    virtual void makeSure(int ins) = 0;
    // Refreshes every editor control.
    virtual void updateEditor() = 0;
};

// The module file operations of handlePartFileIO.
enum tpfioMode {
    tpfioLoad = 0,
    tpfioSave = 1,
    tpfioCopyA = 2,
    tpfioPasteA = 3,
    tpfioReset = 4,
    tpfioCopyB = 5,
    tpfioPasteB = 6,
};

// Loads, saves, copies, pastes and resets one module's parameter set: as a
// module file ("*.mod", exactly one parameter chunk) or through the two copy
// buffers, which every plug-in object of the process shares.
class ModuleManager_c {
public:
    static constexpr int CopyBufferBytes = 16384;
    static constexpr const char* Extension = "*.mod";

    // The process's two copy buffers (0 and 1), 16384 bytes each, zero until
    // the first copy; they outlive every plug-in object. The plug-in object
    // hands these to its manager as buffers A and B.
    static int32_t* processCopyBuffer(int which);

    // work: the plug-in object's chunk buffer of workBytes bytes, in which a
    // module's chunk is built before it is saved.
    ModuleManager_c(ModuleHost_i* owner, int32_t* work, int workBytes, int32_t* bufferA, int32_t* bufferB);
    virtual ~ModuleManager_c() = default;
    ModuleManager_c(const ModuleManager_c&) = delete;
    ModuleManager_c& operator=(const ModuleManager_c&) = delete;

    // Nothing without an owner, a part or a kind; else the mode's work on
    // set ins of the part's parameter set. start: the folder the chooser
    // opens in, or null for the remembered one.
    void handlePartFileIO(Part_c* part, int ins, int mode, const char* kind, const Tool::Disk::Path_c* start);

    // The module chooser, run through the owner; the empty path without
    // owner or kind, or when the user cancels.
    Tool::Disk::Path_c runFileDialog(ModuleHost_i* owner, const char* kind, const char* extensions, bool load,
        const Tool::Disk::Path_c* start);
    // Loads a module file into set ins of the part: false, with nothing
    // touched, for a missing file, another module's chunk, or a size word
    // that the file does not hold.
    bool importModule(Part_c* part, const Tool::Disk::Path_c& path, int ins);
    // Writes size bytes to a new file; true when all were written.
    bool saveToDisk(const Tool::Disk::Path_c& path, const void* data, int size);

    // Shows request with FileDialog_c for owner (user-interface thread only).
    static Tool::Disk::Path_c showChooser(FileDialogOwner_i* owner, const ModuleChooser_t& request);

    // The settings key of kind's module folder: "<product>_MOD_<kind>".
    static Qua::String_c moduleKey(const char* product, const char* kind);
    // The product's folder of banks and modules in the data folder:
    // "<data folder>/<product> Banks"; empty for an empty data folder.
    static Tool::Disk::Path_c banksFolder(const Tool::Disk::Path_c& dataFolder, const char* product);
    // kind's default module folder: "<data folder>/<product> Banks/Modules/<kind>".
    static Tool::Disk::Path_c defaultModuleFolder(
        const Tool::Disk::Path_c& dataFolder, const char* product, const char* kind);

    // A parameter chunk's size in bytes from its header words (decoded for
    // the scrambled form), or -1 when it has none.
    static int64_t chunkSizeOf(const int32_t* header);

private:
    void copyTo(Part_c* part, int ins, int32_t* buffer);
    void pasteFrom(Part_c* part, int ins, const int32_t* buffer);
    void refresh(Part_c* part, int ins);

    Disk_c file;
    ModuleHost_i* owner;
    int32_t* work;
    int workBytes;
    int32_t* bufferA;
    int32_t* bufferB;
};
