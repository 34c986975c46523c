#pragma once

#include "foundation/Extension.h"
#include "foundation/Path.h"

// What a chooser needs from the object that owns it: the preset library
// folder, which start paths are taken relative to, and the system window the
// chooser belongs to. The plug-in object implements it.
class FileDialogOwner_i {
public:
    virtual ~FileDialogOwner_i() = default;
    // The library folder (text and absolute flag); may be empty.
    virtual Tool::Disk::Path_c getLibPath() = 0;
    // The system window of the open editor (a window handle on Windows), or
    // null when there is none: the chooser then has no owner window.
    virtual void* getDialogOwnerWindow() { return nullptr; }
};

// The file and folder chooser: a file to open, a file name to save under, or
// a folder. It opens in a folder remembered under its settings key, or in a
// start path taken relative to the owner's library folder, shows only the
// files that match its patterns, and remembers the folder of the choice.
// run has one body per platform; the rest is the same everywhere.
class FileDialog_c {
public:
    enum tOpenMode { OpenFile = 0, SaveFile = 1, ChooseFolder = 2 };

    explicit FileDialog_c(FileDialogOwner_i* owner);
    virtual ~FileDialog_c();
    FileDialog_c(const FileDialog_c&) = delete;
    FileDialog_c& operator=(const FileDialog_c&) = delete;

    // Shows the chooser modally (user-interface thread only) and returns the
    // chosen path, normalised; the empty path when the user cancels, when
    // something fails, without owner, or when there are no patterns (then
    // nothing is shown). For SaveFile the path may name a file that does not
    // exist yet (Windows) or that the chooser has just created empty
    // (Mac OS X); the caller writes it.
    virtual Tool::Disk::Path_c run();
    // The settings key of the remembered folder: a copy of key; null changes
    // nothing.
    virtual void setRegKey(const char* key);
    // A start path: the chooser opens there (relative to the library folder,
    // leading '..' going up from it) and then remembers nothing while it runs.
    virtual void setPath(Tool::Disk::Path_c path);
    // The patterns ('*.fxp'), blank-separated.
    virtual void setExt(const char* text);
    virtual void setExt(const Tool::Disk::Extension_c& extensions);

    // The folder a start path opens in, given the library folder: each
    // leading '..' goes one folder up from it, leading '.' entries are
    // dropped, and what is left is joined on (an absolute rest replaces it).
    static Tool::Disk::Path_c resolveStartFolder(
        const Tool::Disk::Path_c& libraryFolder, Tool::Disk::Path_c start);

    const char* getRegKey() const { return key; }
    const Tool::Disk::Extension_c& getExtensions() const { return extensions; }
    // The folder the chooser opened in (or last remembered).
    const Tool::Disk::Path_c& getFolder() const { return folder; }

    // Set directly by callers; the texts must live until run returns.
    const char* title = "File Dialog"; // the chooser window's title
    const char* typeText = "Any File"; // message line (Mac OS X), filter description (Windows)
    tOpenMode mode = OpenFile;

    static constexpr const char* DefaultKey = "FileDialog";

protected:
    // The start of both bodies' run: false (show nothing) without owner or
    // patterns; otherwise folder := the start folder.
    bool prepareRun();
    // The end of both bodies' run: with a choice and no start path, folder :=
    // chosenFolder (when not empty) and it is remembered at once.
    void rememberChoice(const Tool::Disk::Path_c& chosen, const Tool::Disk::Path_c& chosenFolder);

    FileDialogOwner_i* owner;
    Tool::Disk::Extension_c extensions { Qua::String_c("*.*") };
    const char* key = DefaultKey; // DefaultKey or an owned copy (malloc)
    Tool::Disk::Path_c* startPath = nullptr; // owned, or none
    Tool::Disk::Path_c folder;
};
