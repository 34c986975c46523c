// The chooser's plain rules, in every build: the folder a start path opens
// in, and what the Mac OS X open chooser lists.

#include "foundation/FileDialog.h"
#include "foundation/mac/MacNavFilter.h"

#include <gtest/gtest.h>

using Qua::String_c;
using Tool::Disk::Extension_c;
using Tool::Disk::Path_c;

namespace file_dialog_rules_test {

// Cases are written as Mac OS X paths; a Windows build puts them on a drive.
Path_c native(const char* text)
{
    // Turns '/' into the platform separator; on Windows a leading separator gets "C:" so absolute
    // cases stay absolute and relative ones stay relative.
    String_c s(text);
    s.replace('/', Path_c::PathSeparator, 0);
#ifdef _WIN32
    if (!s.empty() && s[0] == Path_c::PathSeparator)
        s.insert(0, "C:");
#endif
    return Path_c(s);
}

// The library folder, the start path given to the chooser and the folder it should open in.
struct StartCase {
    const char* library;
    const char* start;
    const char* expected;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << "'" << c.library << "' + '" << c.start << "'";
}

class StartFolder : public testing::TestWithParam<StartCase> { };
// Also compares absoluteness, so a relative library must give a relative result.
TEST_P(StartFolder, ResolvesAgainstTheLibraryFolder)
{
    const Path_c folder
        = FileDialog_c::resolveStartFolder(native(GetParam().library), native(GetParam().start));
    EXPECT_EQ(folder, native(GetParam().expected));
    EXPECT_EQ(folder.isAbsolute(), native(GetParam().expected).isAbsolute());
}
// Each leading ".." drops one folder of the library: "../Modules/ECS" from /Lib/Presets gives
// /Lib/Modules/ECS, and "./" leaves the library itself. '\' counts as a separator, an absolute
// start replaces the library, and "Relative/Lib" with "../x" stays relative as "Relative/x".
INSTANTIATE_TEST_SUITE_P(Table, StartFolder,
    testing::Values(StartCase { "/Lib/Presets", "User Presets", "/Lib/Presets/User Presets" },
        StartCase { "/Lib/Presets", "../Modules/ECS", "/Lib/Modules/ECS" },
        StartCase { "/Lib/Presets", "./Bank", "/Lib/Presets/Bank" },
        StartCase { "/Lib/Presets", "..", "/Lib" }, StartCase { "/L1/L2/L3", "../../x", "/L1/x" },
        StartCase { "/L1/L2/L3", "./././x/y", "/L1/L2/L3/x/y" },
        StartCase { "/L1/L2/L3", "../.././x", "/L1/x" },
        StartCase { "/L1/L2/L3", "..\\..", "/L1" }, // '\' is taken for the separator
        StartCase { "/L1/L2/L3", "./", "/L1/L2/L3" },
        StartCase { "/Lib/Presets", "/Elsewhere/Banks", "/Elsewhere/Banks" }, // absolute: replaces
        StartCase { "Relative/Lib", "../x", "Relative/x" }));

// A start path that begins with ".." but names something else still goes up:
// the rule looks at the text, not at the entry.
TEST(StartFolder, LeadingDotsAreTakenAsTheyStand)
{
    // "..x/y" from /A/B gives /A/y and ".hidden" gives /A/B itself, so the leading dots decide the
    // result, not the entry they name; an empty start gives the library.
    EXPECT_EQ(FileDialog_c::resolveStartFolder(native("/A/B"), Path_c("..x/y")), native("/A/y"));
    EXPECT_EQ(FileDialog_c::resolveStartFolder(native("/A/B"), Path_c(".hidden")), native("/A/B"));
    EXPECT_EQ(FileDialog_c::resolveStartFolder(native("/A/B"), Path_c("")), native("/A/B"));
}

// ---- The Mac OS X object filter ---------------------------------------------

TEST(NavFilterMatches, ExtensionTextsAndFileTypes)
{
    // "*.ext" words give their extension text without "*." in the given order, and "*.*" gives
    // "*". The aif, wav, txt and app words add file types, with aif adding two (AIFF and AIFC);
    // fxp and "*" add none.
    const MacNavFilter::Matches_s m
        = MacNavFilter::matchesOf(Extension_c(String_c("*.fxp *.Aif x *.wav *.txt *.app *.*")));
    const std::vector<String_c> texts { "fxp", "Aif", "wav", "txt", "app", "*" };
    EXPECT_EQ(m.extensions, texts); // "x" is too short to be a pattern
    const std::vector<uint32_t> types { MacNavFilter::TypeAIFF, MacNavFilter::TypeAIFC,
        MacNavFilter::TypeWAVE, MacNavFilter::TypeTEXT, MacNavFilter::TypeAPPL };
    EXPECT_EQ(m.fileTypes, types);
    EXPECT_EQ(MacNavFilter::TypeAPPL, 0x4150504Cu); // 'APPL', first character in the high byte
}

TEST(NavFilterMatches, PackagesAndProposedName)
{
    // With "*.APP" first this is true; with "*.app" only second it is false.
    EXPECT_TRUE(MacNavFilter::offersPackages(Extension_c(String_c("*.APP *.fxp"))));
    EXPECT_FALSE(MacNavFilter::offersPackages(Extension_c(String_c("*.fxp *.app"))));
    EXPECT_FALSE(MacNavFilter::offersPackages(Extension_c(String_c(""))));

    using MacNavFilter::matchesOf;
    using MacNavFilter::proposedSaveName;
    // The name takes the first extension; with no extension, or only "*", it is just "Untitled".
    EXPECT_EQ(proposedSaveName(matchesOf(Extension_c(String_c("*.fxp *.fxb")))), "Untitled.fxp");
    EXPECT_EQ(proposedSaveName(matchesOf(Extension_c(String_c("ab")))), "Untitled");
    EXPECT_EQ(proposedSaveName(matchesOf(Extension_c(String_c("*.*")))), "Untitled"); // "*" is no extension
}

// An item's facts, the pattern text and whether showsItem should show the item.
struct FilterCase {
    const char* name;
    MacNavFilter::Item_s item;
    const char* patterns;
    bool shown;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

// A file-system file whose info was read; a null extension means hasExtension is false and the
// text is empty, and the type defaults to 0.
MacNavFilter::Item_s file(const char* extension, uint32_t type = 0)
{
    MacNavFilter::Item_s item;
    item.isFileSystemItem = true;
    item.infoRead = true;
    item.hasExtension = extension != nullptr;
    item.extension = extension != nullptr ? extension : "";
    item.fileType = type;
    return item;
}

// Copies the item, applies one change and returns it, so a table entry can vary single fields of
// file(); the captureless lambdas convert to this function pointer.
MacNavFilter::Item_s with(MacNavFilter::Item_s item, void (*change)(MacNavFilter::Item_s&))
{
    change(item);
    return item;
}

class NavFilter : public testing::TestWithParam<FilterCase> { };
TEST_P(NavFilter, ShowsOrHides)
{
    const MacNavFilter::Matches_s matches
        = MacNavFilter::matchesOf(Extension_c(String_c(GetParam().patterns)));
    EXPECT_EQ(MacNavFilter::showsItem(GetParam().item, matches), GetParam().shown);
}
using MacNavFilter::Item_s;
// Extensions match in any case but only whole ("fxpx" fails); a file type the patterns ask for
// shows a file whatever its extension; "*.*" shows any file, even one without an extension. Unread
// info or a non file-system item hides it, while a folder shows even with unread info. Volume
// shortcuts and the location pop-up show everything, favourites filter like the browser, and no
// patterns hide all.
INSTANTIATE_TEST_SUITE_P(Table, NavFilter,
    testing::Values(FilterCase { "matching extension", file("fxp"), "*.fxp", true },
        FilterCase { "extension in other case", file("FxP"), "*.fxp", true },
        FilterCase { "pattern in other case", file("fxb"), "*.FXP *.FXB", true },
        FilterCase { "other extension", file("txt"), "*.fxp", false },
        FilterCase { "longer extension", file("fxpx"), "*.fxp", false },
        FilterCase { "no extension", file(nullptr), "*.fxp", false },
        FilterCase { "type without extension", file(nullptr, MacNavFilter::TypeAIFC), "*.aif", true },
        FilterCase { "type with other extension", file("snd", MacNavFilter::TypeWAVE), "*.WAV", true },
        FilterCase { "type not asked for", file(nullptr, MacNavFilter::TypeTEXT), "*.wav", false },
        FilterCase { "any file", file("txt"), "*.*", true },
        FilterCase { "any file without extension", file(nullptr), "*.*", true },
        FilterCase {
            "facts unreadable", with(file("fxp"), [](Item_s& i) { i.infoRead = false; }), "*.fxp", false },
        FilterCase { "not a file-system item",
            with(file("fxp"), [](Item_s& i) { i.isFileSystemItem = false; }), "*.fxp", false },
        FilterCase { "not a file-system folder",
            with(file(nullptr),
                [](Item_s& i) {
                    // Not a file-system item, so it is hidden even though it is a folder.
                    i.isFileSystemItem = false;
                    i.isFolder = true;
                }),
            "*.fxp", false },
        FilterCase { "folder",
            with(file(nullptr),
                [](Item_s& i) {
                    // The unread info does not hide a folder.
                    i.isFolder = true;
                    i.infoRead = false;
                }),
            "*.fxp", true },
        FilterCase { "volume shortcut",
            with(file("txt"), [](Item_s& i) { i.mode = MacNavFilter::ShortCutVolumes; }), "*.fxp", true },
        FilterCase { "location pop-up",
            with(file("txt"),
                [](Item_s& i) {
                    // The location pop-up shows the item even with unread info.
                    i.mode = MacNavFilter::LocationPopup;
                    i.infoRead = false;
                }),
            "*.fxp", true },
        FilterCase { "favourites filter as the browser",
            with(file("txt"), [](Item_s& i) { i.mode = MacNavFilter::Favorites; }), "*.fxp", false },
        FilterCase { "no patterns", file("fxp"), "", false }));

} // namespace file_dialog_rules_test
