#pragma once

// What the Mac OS X open chooser shows, as plain data and rules, so that it
// builds and is tested on every machine. The chooser's object filter reads
// an item's facts from the system and asks showsItem.

#include "foundation/Extension.h"
#include "foundation/String.h"

#include <cstdint>
#include <vector>

namespace MacNavFilter {

// Four-character file types, as the system stores them.
constexpr uint32_t TypeAPPL = 0x4150504C; // 'APPL'
constexpr uint32_t TypeAIFF = 0x41494646; // 'AIFF'
constexpr uint32_t TypeAIFC = 0x41494643; // 'AIFC'
constexpr uint32_t TypeWAVE = 0x57415645; // 'WAVE'
constexpr uint32_t TypeTEXT = 0x54455854; // 'TEXT'

// Where the chooser lists an item: its values are Navigation Services'
// filter modes (kNavFilteringBrowserList ...).
enum FilterMode_t : int16_t {
    BrowserList = 0,
    Favorites = 1,
    Recents = 2,
    ShortCutVolumes = 3,
    LocationPopup = 4
};

// The extension texts and file types a pattern list stands for.
struct Matches_s {
    // Each pattern of at least three characters from its third on: "*.fxp"
    // gives "fxp", "*.*" gives "*".
    std::vector<Qua::String_c> extensions;
    // 'APPL' for "APP", 'AIFF' and 'AIFC' for "AIF", 'WAVE' for "WAV",
    // 'TEXT' for "TXT" (extension texts compared without case).
    std::vector<uint32_t> fileTypes;
};

Matches_s matchesOf(const Tool::Disk::Extension_c& patterns);

// True when the first pattern is "*.app" without case: then packages are
// offered as items that can be chosen.
bool offersPackages(const Tool::Disk::Extension_c& patterns);

// The proposed name of a save: "Untitled", with the first extension text
// appended as a file extension when there is one ("Untitled.fxp"; not for
// "*", which is no extension).
Qua::String_c proposedSaveName(const Matches_s& matches);

// One item as the object filter learns about it.
struct Item_s {
    bool isFileSystemItem = false; // the item is a file-system reference
    bool isFolder = false;
    FilterMode_t mode = BrowserList;
    bool infoRead = false; // its extension and type could be read
    bool hasExtension = false;
    Qua::String_c extension;
    uint32_t fileType = 0;
};

// Items that are not file-system references are hidden. Folders, and the
// items of the volume shortcuts and of the location pop-up, are shown. A
// file whose facts cannot be read is hidden; otherwise it is shown when its
// extension equals an extension text without case, or its file type is one
// of the file types. The extension text "*" (from the pattern "*.*") stands
// for every file.
bool showsItem(const Item_s& item, const Matches_s& matches);

} // namespace MacNavFilter
