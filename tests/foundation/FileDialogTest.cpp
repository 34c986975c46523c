// FileDialog_c with its Mac OS X body, answered through the stand-in's
// Navigation Services hook. Every test works in temporary folders: one for
// the settings store, one for the files the chooser shows.
#ifndef _WIN32

#include "foundation/FileDialog.h"
#include "foundation/OsLib.h"
#include "platform/macos/StandIn.h"
#include "tests/support/StandInChooser.h"

#include <Carbon/Carbon.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using Tool::Disk::Path_c;

namespace {

// Owner whose library path is the base for relative start paths given to setPath. With library at
// Lib/Presets, "../Modules/ECS" ends at Lib/Modules/ECS, and "." stays at Lib/Presets.
class LibraryOwner : public FileDialogOwner_i {
public:
    Path_c getLibPath() override { return library; }
    Path_c library;
};

class Chooser : public testing::Test {
protected:
    void SetUp() override
    {
        prefs = makeTemp("mirandel-prefs-XXXXXX");
        root = makeTemp("mirandel-chooser-XXXXXX");
        setenv("MIRANDEL_PREFS_DIR", prefs.c_str(), 1);
        MacStandIn::resetPreferences();
        owner.library = Path_c(at("Lib/Presets"));
        // The hook counts each chooser, keeps a copy in last, lets inspect look at it while it is
        // up, and answers with answer. TearDown puts the previous hook back, so this lambda, which
        // captures this, is gone before the fixture is.
        previousHook = MacStandIn::setNavHook([this](const MacStandIn::NavChooser& shown) {
            ++shownCount;
            last = shown;
            if (inspect)
                inspect(shown);
            return answer;
        });
    }
    void TearDown() override
    {
        MacStandIn::setNavHook(std::move(previousHook));
        MacStandIn::resetPreferences();
        // Cleanup errors are ignored, so a leftover temporary folder does not fail a test.
        std::error_code ignored;
        std::filesystem::remove_all(prefs, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so the returned string
    // names the folder that was made. A failure is recorded, but the pattern is still returned.
    static std::string makeTemp(const char* name)
    {
        std::string pattern = testing::TempDir() + name;
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        return pattern;
    }
    std::string at(const std::string& name) const { return root + "/" + name; }
    void folder(const std::string& name) const { std::filesystem::create_directories(at(name)); }
    // Makes the parent folders first, so a test can name a nested file in one call. The content
    // defaults to one byte.
    void file(const std::string& name, const std::string& content = "x") const
    {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        std::ofstream(at(name), std::ios::binary) << content;
    }
    // What a fresh process would read under the key.
    static std::optional<std::string> stored(const char* key)
    {
        MacStandIn::resetPreferences();
        Qua::String_c value;
        if (!OsLib_c::recallStringCore(key, &value))
            return std::nullopt;
        return std::string(value);
    }

    std::string prefs;
    std::string root;
    LibraryOwner owner;
    MacStandIn::NavHook previousHook;
    std::string answer; // what the user picks; empty cancels
    // Runs inside the hook while the chooser is up, so tests can ask NavChooser::lists what the
    // filter admits.
    std::function<void(const MacStandIn::NavChooser&)> inspect;
    int shownCount = 0;
    MacStandIn::NavChooser last;
};

TEST_F(Chooser, NothingIsShownWithoutOwnerOrPatterns)
{
    // The answer names a real file, so any chooser that was shown would return it. The empty
    // results below therefore come from the refusals.
    answer = at("x.fxp");
    file("x.fxp");
    {
        FileDialog_c noOwner(nullptr);
        EXPECT_EQ(noOwner.run(), "");
    }
    {
        FileDialog_c noPatterns(&owner);
        noPatterns.setExt("   ");
        EXPECT_EQ(noPatterns.run(), "");
        FileDialog_c noSuchMode(&owner);
        // A value cast into tOpenMode that the test expects run() to refuse without showing
        // anything.
        noSuchMode.mode = static_cast<FileDialog_c::tOpenMode>(3);
        EXPECT_EQ(noSuchMode.run(), "");
    }
    // None of the three runs reached the hook, and none stored a folder under the default key.
    EXPECT_EQ(shownCount, 0);
    EXPECT_EQ(stored(FileDialog_c::DefaultKey), std::nullopt);
}

TEST_F(Chooser, OpenStartsInTheRememberedFolderAndRemembersTheChoice)
{
    folder("Start");
    file("A/B/x.fxp");
    ASSERT_TRUE(OsLib_c::rememberStringCore("Banks", at("Start").c_str()));
    // Stored, then dropped from memory, so the dialog must read the start folder back from the
    // file.
    MacStandIn::resetPreferences();
    answer = at("A/B/x.fxp");
    {
        FileDialog_c dialog(&owner);
        dialog.setRegKey("Banks");
        dialog.title = "Load Bank";
        dialog.typeText = "Standard FXB format";
        dialog.setExt("*.fxb");
        EXPECT_EQ(dialog.run(), at("A/B/x.fxp"));
        EXPECT_EQ(stored("Banks"), at("A/B")); // at once, before the chooser is gone
        EXPECT_EQ(stored(FileDialog_c::DefaultKey), std::nullopt);
    }
    EXPECT_EQ(last.kind, MacStandIn::NavChooser::GetFile);
    EXPECT_EQ(last.location, at("Start"));
    EXPECT_EQ(last.windowTitle, "Load Bank");
    EXPECT_EQ(last.message, "Standard FXB format");
    EXPECT_EQ(last.modality, static_cast<uint32_t>(kWindowModalityAppModal));
    // With only "*.fxb" as the pattern, packages are not offered; ApplicationPatternsOfferPackages
    // shows the other case.
    EXPECT_EQ(last.optionFlags & kNavSupportPackages, 0u);

    // The next chooser under the key opens where the choice was.
    FileDialog_c again(&owner);
    again.setRegKey("Banks");
    // Cancels, so the only thing checked is where the second chooser starts.
    answer.clear();
    EXPECT_EQ(again.run(), "");
    EXPECT_EQ(last.location, at("A/B"));
}

TEST_F(Chooser, ConstructedDefaults)
{
    FileDialog_c dialog(&owner);
    EXPECT_STREQ(dialog.title, "File Dialog");
    EXPECT_STREQ(dialog.typeText, "Any File");
    EXPECT_EQ(dialog.mode, FileDialog_c::OpenFile);
    EXPECT_STREQ(dialog.getRegKey(), "FileDialog");
    EXPECT_EQ(dialog.getExtensions().getSource(), "*.*");
    EXPECT_EQ(dialog.getFolder(), "");

    // A first chooser with nothing stored opens where the system likes.
    answer.clear();
    EXPECT_EQ(dialog.run(), "");
    EXPECT_EQ(shownCount, 1);
    // An empty location means no start folder was handed to the chooser.
    EXPECT_EQ(last.location, "");
}

TEST_F(Chooser, KeysAreCopiedAndANullKeyChangesNothing)
{
    file("Here/x.fxp");
    answer = at("Here/x.fxp");
    // A writable buffer: changing it after setRegKey shows whether the dialog kept its own copy of
    // the key.
    std::vector<char> buffer(32);
    std::strcpy(buffer.data(), "First");
    {
        FileDialog_c dialog(&owner);
        dialog.setRegKey(buffer.data());
        std::strcpy(buffer.data(), "Changed");
        // A null key is ignored, and the copy of "First" stays in place.
        dialog.setRegKey(nullptr);
        EXPECT_STREQ(dialog.getRegKey(), "First");
        dialog.setRegKey("Second"); // frees "First"
        EXPECT_STREQ(dialog.getRegKey(), "Second");
        EXPECT_EQ(dialog.run(), at("Here/x.fxp"));
    }
    EXPECT_EQ(stored("Second"), at("Here"));
    // Only the key that is set when run() is called receives the folder.
    EXPECT_EQ(stored("First"), std::nullopt);
}

TEST_F(Chooser, CancelKeepsTheRememberedFolder)
{
    folder("Old");
    ASSERT_TRUE(OsLib_c::rememberStringCore("K", at("Old").c_str()));
    {
        FileDialog_c dialog(&owner);
        dialog.setRegKey("K");
        answer.clear();
        EXPECT_EQ(dialog.run(), "");
    }
    // A cancel writes nothing, so the folder stored earlier survives.
    EXPECT_EQ(stored("K"), at("Old"));
}

TEST_F(Chooser, AStartPathOpensThereAndIsRememberedOnlyByTheDestructor)
{
    folder("Lib/Modules/ECS");
    file("Lib/Modules/ECS/m.ecs");
    // Elsewhere is never created; it only marks that the key stays untouched until the dialog is
    // destroyed.
    ASSERT_TRUE(OsLib_c::rememberStringCore("Mod", at("Elsewhere").c_str()));
    answer = at("Lib/Modules/ECS/m.ecs");
    {
        FileDialog_c dialog(&owner);
        dialog.setRegKey("Mod");
        // Resolved against the owner's Lib/Presets, so the chooser opens at Lib/Modules/ECS.
        dialog.setPath(Path_c("../Modules/ECS"));
        EXPECT_EQ(dialog.run(), at("Lib/Modules/ECS/m.ecs"));
        EXPECT_EQ(last.location, at("Lib/Modules/ECS"));
        EXPECT_EQ(stored("Mod"), at("Elsewhere")); // unchanged while it lives
    }
    // After destruction the key holds the start path. Here that is also the chosen file's folder;
    // AMissingStartFolderStillOpensTheChooser tells the two apart.
    EXPECT_EQ(stored("Mod"), at("Lib/Modules/ECS"));
}

TEST_F(Chooser, AMissingStartFolderStillOpensTheChooser)
{
    file("Other/x.fxp");
    answer = at("Other/x.fxp");
    {
        FileDialog_c dialog(&owner);
        // Resolves to Lib/Presets/No Such Folder, which does not exist.
        dialog.setPath(Path_c("No Such Folder"));
        EXPECT_EQ(dialog.run(), at("Other/x.fxp"));
    }
    EXPECT_EQ(shownCount, 1);
    // The chooser gets no location rather than a folder that is missing.
    EXPECT_EQ(last.location, "");
    // The start folder is remembered all the same: it is only a convenience.
    EXPECT_EQ(stored(FileDialog_c::DefaultKey), at("Lib/Presets/No Such Folder"));
}

TEST_F(Chooser, TheOpenChooserListsFoldersAndMatchingFiles)
{
    // A folder whose name ends like a match. The expected listing keeps it, because folders are
    // listed whatever their name.
    folder("Lib/Presets/Sub.fxp.d");
    // Case variants, another extension, a name with no dot, the bare word, a dot-file named .fxp,
    // and a second extension after .fxp. Of these, only a.fxp, B.FXP and c.Fxp are expected in the
    // browser list.
    for (const char* name : { "a.fxp", "B.FXP", "c.Fxp", "d.txt", "e", "fxp", ".fxp", "g.fxp.bak" })
        file(std::string("Lib/Presets/") + name);
    std::vector<std::string> listed;
    inspect = [&](const MacStandIn::NavChooser& shown) {
        // gone.fxp is never created, so it asks about a name with no file behind it.
        for (const char* name : { "Sub.fxp.d", "a.fxp", "B.FXP", "c.Fxp", "d.txt", "e", "fxp", ".fxp",
                 "g.fxp.bak", "gone.fxp" }) {
            if (shown.lists(at(std::string("Lib/Presets/") + name), kNavFilteringBrowserList))
                listed.push_back(name);
        }
        // The shortcut and location-popup lists are not filtered: even d.txt shows there.
        EXPECT_TRUE(shown.lists(at("Lib/Presets/d.txt"), kNavFilteringShortCutVolumes));
        EXPECT_TRUE(shown.lists(at("Lib/Presets/d.txt"), kNavFilteringLocationPopup));
    };
    FileDialog_c dialog(&owner);
    dialog.setPath(Path_c("."));
    dialog.setExt("*.fxp");
    dialog.run();
    EXPECT_EQ(listed, (std::vector<std::string> { "Sub.fxp.d", "a.fxp", "B.FXP", "c.Fxp" }));
}

TEST_F(Chooser, AnyFileListsEveryFile)
{
    file("Lib/Presets/d.txt");
    file("Lib/Presets/e");
    bool both = false;
    inspect = [&](const MacStandIn::NavChooser& shown) {
        both = shown.lists(at("Lib/Presets/d.txt"), kNavFilteringBrowserList)
            && shown.lists(at("Lib/Presets/e"), kNavFilteringBrowserList);
    };
    FileDialog_c dialog(&owner); // "*.*"
    dialog.setPath(Path_c(""));
    dialog.run();
    EXPECT_TRUE(both);
}

TEST_F(Chooser, ApplicationPatternsOfferPackages)
{
    FileDialog_c dialog(&owner);
    // A pattern in upper case still counts as an application pattern.
    dialog.setExt("*.APP");
    dialog.run();
    EXPECT_NE(last.optionFlags & kNavSupportPackages, 0u);
}

TEST_F(Chooser, SaveCreatesTheFileEmpty)
{
    folder("Out");
    // A name with non-ASCII UTF-8 bytes, which must come back byte for byte.
    answer = at("Out/New \xC3\xA9t\xC3\xA9.fxp");
    {
        FileDialog_c dialog(&owner);
        dialog.mode = FileDialog_c::SaveFile;
        dialog.setExt("*.fxp *.fxb");
        EXPECT_EQ(dialog.run(), answer);
    }
    EXPECT_EQ(last.kind, MacStandIn::NavChooser::PutFile);
    // The proposed name is Untitled plus the extension of the first pattern.
    EXPECT_EQ(last.saveFileName, "Untitled.fxp");
    EXPECT_EQ(last.fileType, 0u);
    EXPECT_EQ(last.fileCreator, 0x2A2A2A2Au); // '****'
    ASSERT_TRUE(std::filesystem::is_regular_file(answer));
    // Saving makes the chosen file at once, with zero bytes.
    EXPECT_EQ(std::filesystem::file_size(answer), 0u);
    // No key was set, so the folder of the saved file goes under the default key.
    EXPECT_EQ(stored(FileDialog_c::DefaultKey), at("Out"));
}

TEST_F(Chooser, SavingOverAFileLeavesItToTheCaller)
{
    file("Out/old.fxp", "old content");
    answer = at("Out/old.fxp");
    FileDialog_c dialog(&owner);
    dialog.mode = FileDialog_c::SaveFile;
    EXPECT_EQ(dialog.run(), answer);
    std::ifstream in(answer, std::ios::binary);
    // An existing file is neither emptied nor rewritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old content");
}

TEST_F(Chooser, FailuresEndAsTheEmptyPath)
{
    folder("Out/Taken.fxp"); // a folder where the file should go
    ASSERT_TRUE(OsLib_c::rememberStringCore("K", at("Out").c_str()));
    // In order: saving over a folder, saving into a folder that is missing, opening a file that
    // does not exist, and choosing a folder that does not exist.
    const std::vector<std::pair<FileDialog_c::tOpenMode, std::string>> cases {
        { FileDialog_c::SaveFile, at("Out/Taken.fxp") },
        { FileDialog_c::SaveFile, at("Missing/new.fxp") },
        { FileDialog_c::OpenFile, at("Out/vanished.fxp") },
        { FileDialog_c::ChooseFolder, at("Out/vanished") },
    };
    for (const auto& [mode, chosen] : cases) {
        SCOPED_TRACE(chosen);
        FileDialog_c dialog(&owner);
        dialog.setRegKey("K");
        dialog.mode = mode;
        answer = chosen;
        EXPECT_EQ(dialog.run(), "");
        // Each failure returns the empty path and leaves the stored folder as it was.
        EXPECT_EQ(stored("K"), at("Out"));
    }
    // A failed save does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(at("Missing")));
}

TEST_F(Chooser, ChoosingAFolderRemembersItsParent)
{
    folder("Banks/Factory");
    answer = at("Banks/Factory");
    {
        FileDialog_c dialog(&owner);
        dialog.mode = FileDialog_c::ChooseFolder;
        EXPECT_EQ(dialog.run(), at("Banks/Factory"));
    }
    EXPECT_EQ(last.kind, MacStandIn::NavChooser::ChooseFolder);
    // For a chosen folder, its parent is remembered, not the folder itself.
    EXPECT_EQ(stored(FileDialog_c::DefaultKey), at("Banks"));
}

TEST_F(Chooser, ResultsAreNormalisedPaths)
{
    file("Lib/a:b.fxp"); // ':' is dropped by the Mac OS X path rules
    answer = at("Lib/a:b.fxp");
    FileDialog_c dialog(&owner);
    const Path_c chosen = dialog.run();
    EXPECT_EQ(chosen, at("Lib/ab.fxp"));
    // The normalised result is still absolute.
    EXPECT_TRUE(chosen.isAbsolute());
}

// Without a hook the desktop's chooser program shows the chooser: it opens in
// the remembered folder, filters by the patterns, and what the user picks
// comes back and is remembered; a file to save is proposed by name and made.
TEST_F(Chooser, TheDesktopChooserProgramAnswersWhenNoHookDoes)
{
    // An empty hook makes run() fall through to the chooser program that StandInChooser records
    // and answers.
    MacStandIn::setNavHook({});
    StandInChooser program;
    folder("Start");
    // An apostrophe and spaces in the name test how the path is passed through arguments and read
    // back.
    file("Songs/it's mine.fxp");
    ASSERT_TRUE(OsLib_c::rememberStringCore("Programs", at("Start").c_str()));
    MacStandIn::resetPreferences();
    {
        program.answer(at("Songs/it's mine.fxp") + "\n");
        FileDialog_c dialog(&owner);
        dialog.setRegKey("Programs");
        dialog.title = "Load Program";
        dialog.typeText = "Program files";
        dialog.setExt("*.fxp");
        EXPECT_EQ(dialog.run(), at("Songs/it's mine.fxp"));
        // The start folder is passed with a trailing slash. The pattern *.fxp becomes a bracket
        // pattern with both cases of each letter, after the type text and a bar.
        EXPECT_EQ(program.arguments(),
            (std::vector<std::string> { program.path(), "--file-selection", "--title=Load Program",
                "--filename=" + at("Start") + "/", "--file-filter=Program files | *.[fF][xX][pP]" }));
        EXPECT_EQ(stored("Programs"), at("Songs"));
    }
    {
        program.answer(at("Songs/new one.fxp") + "\n");
        FileDialog_c dialog(&owner);
        dialog.setRegKey("Programs");
        dialog.mode = FileDialog_c::SaveFile;
        dialog.setExt("*.fxp");
        EXPECT_EQ(dialog.run(), at("Songs/new one.fxp"));
        // The first block stored Songs under the key, so the save starts there and proposes
        // Untitled.fxp.
        EXPECT_EQ(program.arguments().at(5), "--filename=" + at("Songs") + "/Untitled.fxp");
        EXPECT_TRUE(std::filesystem::is_regular_file(at("Songs/new one.fxp")));
    }
}

} // namespace

#endif // _WIN32
