// The pop-up menus over enumerated parameters and file lists: how they are
// built from the parameter's entries, what a choice in the pop-up writes,
// the refresh from the parameter and what is drawn.
#include "ControlKit.h"

#include "editor/Menus.h"
#include "foundation/FileList.h"

#include <filesystem>
#include <fstream>

using namespace kit;

namespace menus_test {

// Tag and host parameter index shared by every menu here; the fake parameters log it as "12" in
// lines such as "set 12=0.50".
constexpr int Param = 12;

// Writes the chosen menu's value into the parameter of its tag, as the
// editor does, and logs the menu's reports.
class MenuEditor : public CControlListenerQx {
public:
    // Holds a reference to the fixture's fake parameters, so writes and touches land in the same
    // log the tests compare against.
    explicit MenuEditor(FakeParameters& parameters)
        : parameters(parameters)
    {
    }
    void valueChanged(CControl* control) override
    {
        // Records which control reported. For an entry inside a group, the reporting control is
        // the sub-menu rather than the main menu, and the choice test checks exactly that.
        chosen = control;
        // The tag doubles as the parameter index, and the menu's normalized value is written
        // unchanged. For example, the middle of three entries writes 0.50.
        parameters.setParameterAutomated(int(control->getTag()), control->getValue());
    }
    void touched(CControl* control, bool right) override
    {
        // Passes the right-button flag through, so a right press shows up distinctly in the fake's
        // log.
        parameters.touchedControl(int(control->getTag()), right);
    }
    void untouched(CControl* control) override { parameters.untouchedControl(int(control->getTag())); }

    CControl* chosen = nullptr;

private:
    FakeParameters& parameters;
};

// The entries of a menu as its pop-up lists them; a sub-menu entry shows
// as "title>" followed by its own entries in brackets.
std::string listing(const COptionMenu& menu)
{
    // Built recursively. For the stripped Filters, the result is "In Filter>[Freq|Leak]|Compress
    // Ratio": the bar separates entries, and the brackets hold a sub-menu's own listing.
    std::string out;
    for (int i = 0; i < menu.getNbEntries(); ++i) {
        if (i > 0)
            out += '|';
        out += menu.getEntry(i);
        if (const COptionMenu* sub = menu.getSubMenu(i))
            out += ">[" + listing(*sub) + "]";
    }
    return out;
}

class Menus : public ControlsFixture {
protected:
    void TearDown() override
    {
        // Releases every menu kept in loose before the base fixture tears down the frame and host.
        // The list is then cleared so a later run starts empty.
        for (CControl* menu : loose)
            menu->forget();
        loose.clear();
        ControlsFixture::TearDown();
    }
    // The pop-up answers by the path of entry texts: a sub-menu's title,
    // then the entry inside it.
    void answer(std::vector<std::string> path)
    {
        // Stands in for the interactive pop-up and counts each opening. The path is captured by
        // value so it outlives answer(). Returning false means nothing was chosen. Returning true
        // hands back the menu holding the entry and that entry's index.
        COptionMenu::setPopupHook([this, path](COptionMenu* opened, COptionMenu*& menu, int& index) {
            ++popups;
            menu = opened;
            for (size_t step = 0; step < path.size(); ++step) {
                index = -1;
                // There is no break, so if two entries share a text the later one wins.
                for (int i = 0; i < menu->getNbEntries(); ++i)
                    if (path[step] == menu->getEntry(i))
                        index = i;
                // A step text missing from the current menu ends the walk with no choice.
                if (index < 0)
                    return false;
                // Only steps before the last one descend. The final step leaves menu on the menu
                // that holds the chosen entry.
                if (step + 1 < path.size())
                    menu = menu->getSubMenu(index);
                if (menu == nullptr)
                    return false;
            }
            return true;
        });
    }
    void enumerated(std::vector<std::string> texts, int width, int value = 0, int low = 0)
    {
        // Fields are low, high, entry width, type, entry texts and value. The range spans one
        // value per text. For example, four texts with low 2 give 2..5.
        host.paras[Param]
            = { low, low + int(texts.size()) - 1, width, ParaType_t::Enu, entries(texts, width), value };
    }
    template <typename T> T* placed(T* menu)
    {
        // Adding the menu to the frame hands it to the frame, which draws it and routes the
        // fixture's mouse events to it.
        frame->addView(menu);
        return menu;
    }

    MenuEditor menuEditor { parameters };
    std::vector<CControl*> loose;
    int popups = 0;
};

// "$" separates a group name from its item. The last text forms a group of one, which the build
// test expects to stay in the main menu, with "$" shown as a space.
const std::vector<std::string> Filters = { "In Filter$Freq", "In Filter$Leak", "Compress $Ratio" };

struct BuildCase {
    const char* name;
    bool strip;
    std::string listed;
};

TEST_F(Menus, GroupsBecomeSubMenusTitledByTheirName)
{
    const std::vector<BuildCase> cases = {
        { "entries keep their group", false, "In Filter>[In Filter Freq|In Filter Leak]|Compress  Ratio" },
        { "stripped entries show the item alone", true, "In Filter>[Freq|Leak]|Compress  Ratio" },
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        enumerated(Filters, 20);
        // The argument after the style decides whether items drop their group name: false gives
        // "In Filter Freq", true gives "Freq".
        auto* menu = placed(new CMenuWithSub(CRect(10, 10, 110, 30), &menuEditor, Param, &host, kWhiteCColor,
            true, nullptr, nullptr, COptionMenu::kCheckStyle, c.strip, kLeftText));
        EXPECT_EQ(listing(*menu), c.listed);
        EXPECT_EQ(menu->getSubMenuCount(), 1);
        // The check style passed in is not kept on the main menu.
        EXPECT_EQ(menu->getStyle() & COptionMenu::kCheckStyle, 0);
        // Index 2 ("Compress  Ratio") belongs to the main menu, while index 0 belongs to the "In
        // Filter" sub-menu.
        EXPECT_EQ(menu->getOwner(2), menu);
        EXPECT_EQ(menu->getOwner(0), menu->getGroupMenu(0));
        EXPECT_EQ(menu->getGroupMenu(0)->getName(), "In Filter");
    }
}

struct ChoiceCase {
    const char* name;
    std::vector<std::string> path;
    std::string written;
    bool inSubMenu;
};

TEST_F(Menus, ChoiceWritesTheValueOfTheEntryWhereverItLies)
{
    // With three values, each entry writes index / 2: Freq writes 0.00, Leak 0.50 and the plain
    // entry 1.00.
    const std::vector<ChoiceCase> cases = {
        { "first of the group", { "In Filter", "Freq" }, "set 12=0.00", true },
        { "second of the group", { "In Filter", "Leak" }, "set 12=0.50", true },
        { "a plain entry after the group", { "Compress  Ratio" }, "set 12=1.00", false },
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        enumerated(Filters, 20);
        auto* menu = placed(new CMenuWithSub(CRect(10, 10, 110, 30), &menuEditor, Param, &host, kWhiteCColor,
            true, nullptr, nullptr, 0, true, kLeftText));
        answer(c.path);
        // The point (50, 20) lies inside the menu's 10..110 by 10..30 rectangle. The pop-up is
        // handled within the press, so no move or up events follow.
        EXPECT_EQ(down(50, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        // The press touches the parameter; the pop-up writes; no untouched
        // and no automation gesture of the frame.
        EXPECT_EQ(parameters.calls, (Log { "touched 12", c.written }));
        EXPECT_TRUE(gestures().empty());
        // Only a main-menu entry reports through the main menu itself.
        EXPECT_EQ(menuEditor.chosen == menu, !c.inSubMenu);
    }
}

TEST_F(Menus, RefreshSelectsTheValueInItsSubMenuAndDrawsIt)
{
    enumerated({ "Osc$Saw", "Osc$Square", "Osc$Noise", "Off" }, 12);
    auto* menu = placed(new CMenuWithSub(CRect(10, 10, 160, 30), &menuEditor, Param, &host, kWhiteCColor,
        true, nullptr, nullptr, 0, false, kLeftText));
    // Unstripped, the item inside "Osc" still reads "Osc Noise". Its index is 2 of 0..3, so it
    // writes 2/3, which the log shows as 0.67.
    answer({ "Osc", "Osc Noise" });
    down(50, 20);
    EXPECT_EQ(parameters.calls.back(), "set 12=0.67");

    // A value of 1.0 selects index 3, "Off", which is a main-menu entry outside the group.
    menu->setQxValue(1.0f);
    EXPECT_EQ(menu->getCurrentValueIndex(), 3);
    EXPECT_FLOAT_EQ(menu->getValue(), 1.0f);
    render();
    EXPECT_TRUE(showsText(menu->getViewSize(), "Off", kWhiteCColor, kLeftText));

    menu->setQxValue(2.0f / 3.0f);
    EXPECT_EQ(menu->getCurrentValueIndex(), 2);
    // Within the sub-menu, Noise is the third item (index 2). The sub-menu's value stays on the
    // full parameter scale, 2/3, not on its own three-item scale.
    EXPECT_EQ(menu->getGroupMenu(0)->getCurrentIndex(), 2);
    EXPECT_FLOAT_EQ(menu->getGroupMenu(0)->getValue(), 2.0f / 3.0f);
    render();
    EXPECT_TRUE(showsText(menu->getViewSize(), "Osc Noise", kWhiteCColor, kLeftText));
    // Looks set on the menu reach its sub-menus.
    menu->setFontColor(Colours[3]);
    menu->setHoriAlign(kRightText);
    render();
    EXPECT_TRUE(showsText(menu->getViewSize(), "Osc Noise", Colours[3], kRightText));
}

TEST_F(Menus, FillSelectsTheParametersValue)
{
    // Range 2..5, so value 5 is value index 3 ("On"). Because the two Osc items fold into one
    // sub-menu entry, the main menu lists Osc|Off|On and "On" sits at index 2.
    enumerated({ "Osc$Saw", "Osc$Square", "Off", "On" }, 12, 5, 2); // value 5: "On"
    auto* menu = placed(new CMenuWithSub(CRect(10, 10, 160, 30), &menuEditor, Param, &host, kWhiteCColor,
        true, nullptr, nullptr, 0, true, kLeftText));
    EXPECT_EQ(menu->getCurrentValueIndex(), 3);
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    render();
    EXPECT_TRUE(showsText(menu->getViewSize(), "On", kWhiteCColor, kLeftText));
}

struct ClosedCase {
    int value;
    std::string closed;
};

// With group names stripped from the items, the closed menu names the
// group wherever the item alone would not tell two values apart; the
// pop-up still lists the items alone.
TEST_F(Menus, ClosedMenuNamesTheGroupWhereTheItemAloneIsAmbiguous)
{
    enumerated({ "HP Filter$Cutoff", "HP Filter$Resonance", "LP Filter$Cutoff", "LP Filter$Resonance",
                   "EQ Low   $Frequency", "EQ Low   $Gain", "EQ High  $Frequency", "EQ High  $Gain",
                   "Pitch    $Pitch", "Pitch    $Fix", "Both Band$Gain", "Both Band$Level", "Gain" },
        20);
    auto* menu = placed(new CMenuWithSub(CRect(10, 10, 160, 30), &menuEditor, Param, &host, kWhiteCColor,
        true, nullptr, nullptr, 0, true, kLeftText));
    EXPECT_EQ(listing(*menu),
        "HP Filter>[Cutoff|Resonance]|LP Filter>[Cutoff|Resonance]|EQ Low   >[Frequency|Gain]"
        "|EQ High  >[Frequency|Gain]|Pitch    >[Pitch|Fix]|Both Band>[Gain|Level]|Gain");
    // "Cutoff" and "Resonance" occur in both filter groups, so the first word of the group tells
    // them apart. The EQ groups share "EQ", so only "Low" or "High" is shown.
    const std::vector<ClosedCase> cases = {
        { 0, "HP Cutoff" }, { 1, "HP Resonance" }, { 2, "LP Cutoff" }, { 3, "LP Resonance" },
        { 4, "Low Frequency" }, { 6, "High Frequency" },
        // "Gain" of three groups and of the main menu: no word is shared
        // by all of them, so each group is named whole.
        { 5, "EQ Low Gain" }, { 7, "EQ High Gain" }, { 10, "Both Band Gain" },
        // Items of their own and the main menu's entries as they are.
        { 8, "Pitch" }, { 9, "Fix" }, { 11, "Level" }, { 12, "Gain" },
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.closed);
        // Thirteen entries give value indices 0..12, so index n is the normalized value n/12.
        menu->setQxValue(float(c.value) / 12.0f);
        render();
        EXPECT_TRUE(showsText(menu->getViewSize(), c.closed, kWhiteCColor, kLeftText));
    }
}

TEST_F(Menus, SimpleMenuListsEveryEntryWithoutTrailingBlanks)
{
    enumerated({ "Sine", "Tri$angle", "Square" }, 10, 1);
    // Built with false where the next menu passes true, this menu is left with no entries.
    auto* unfilled = placed(new CMenuSimple(CRect(10, 40, 110, 60), &menuEditor, Param, &host, kWhiteCColor,
        true, nullptr, nullptr, 0, false, kLeftText));
    EXPECT_EQ(unfilled->getNbEntries(), 0);
    EXPECT_FLOAT_EQ(unfilled->getValue(), 0.0f); // no entry, no value below the range
    auto* menu = placed(new CMenuSimple(CRect(10, 10, 110, 30), &menuEditor, Param, &host, kWhiteCColor, true,
        nullptr, nullptr, COptionMenu::kCheckStyle, true, kLeftText));
    EXPECT_EQ(listing(*menu), "Sine|Tri angle|Square");
    // The check mark follows the parameter's value 1, "Tri angle". The next check shows entry 0
    // stays unmarked.
    EXPECT_TRUE(menu->isCheckEntry(1));
    EXPECT_FALSE(menu->isCheckEntry(0));
    render();
    EXPECT_TRUE(showsText(menu->getViewSize(), "Tri angle", kWhiteCColor, kLeftText));

    answer({ "Square" });
    down(50, 20);
    // "Square" is index 2 of 0..2, so it writes 1.00, and the check mark moves to it.
    EXPECT_EQ(parameters.calls.back(), "set 12=1.00");
    EXPECT_TRUE(menu->isCheckEntry(2));
    menu->setQxValue(0.0f);
    EXPECT_EQ(menu->getCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(menu->getValue(), 0.0f);
}

TEST_F(Menus, PopupWithoutAChoiceWritesNothing)
{
    enumerated(Filters, 20);
    placed(new CMenuWithSub(CRect(10, 10, 110, 30), &menuEditor, Param, &host, kWhiteCColor, true, nullptr,
        nullptr, 0, true, kLeftText));
    // Each press still logs a touch even when nothing is written. popups counts only the hook's
    // openings, which is why this press does not count.
    down(50, 20); // no pop-up hook: nothing is chosen
    // The walk finds "In Filter" in the main menu and returns it, but the menu itself writes
    // nothing for a sub-menu title.
    answer({ "In Filter" }); // a sub-menu's own entry cannot be chosen
    down(50, 20);
    answer({ "Nothing like it" });
    down(50, 20);
    EXPECT_EQ(parameters.calls, (Log { "touched 12", "touched 12", "touched 12" }));
    EXPECT_EQ(popups, 2);
    // The wheel reports the event as handled, yet the log still holds only the three touches.
    EXPECT_TRUE(wheel(50, 20, 1.0f));
    EXPECT_EQ(parameters.calls.size(), 3u);
}

struct LimitCase {
    const char* name;
    std::function<void(FakeHost::Para&)> data;
    int mainEntries;
    int subMenus;
};

TEST_F(Menus, DataBeyondTheLimitsIsCutOrRefused)
{
    auto values = [](int n, int groupSize, int width) {
        std::vector<std::string> texts;
        for (int i = 0; i < n; ++i)
            texts.push_back(groupSize > 1 ? "G" + std::to_string(i / groupSize) + "$" + std::to_string(i)
                                          : "V" + std::to_string(i));
        return entries(texts, width);
    };
    const std::vector<LimitCase> cases = {
        { "300 values: the first 256",
            [&](FakeHost::Para& p) {
                p = { 0, 299, 8, ParaType_t::Enu, values(300, 1, 8), 0 };
            },
            256, 0 },
        { "40 groups: 32 sub-menus, the rest in the main menu",
            [&](FakeHost::Para& p) {
                p = { 0, 79, 8, ParaType_t::Enu, values(80, 2, 8), 0 };
            },
            32 + 16, 32 },
        { "entry width 320",
            [&](FakeHost::Para& p) {
                p = { 0, 1, 320, ParaType_t::Enu, values(2, 1, 320), 0 };
            },
            0, 0 },
        { "entry width 0",
            [&](FakeHost::Para& p) {
                p = { 0, 1, 0, ParaType_t::Enu, "", 0 };
            },
            0, 0 },
        { "no entries",
            [&](FakeHost::Para& p) {
                p = { 0, 3, 8, ParaType_t::Num, "", 0 };
            },
            0, 0 },
        { "a group name of 100 characters",
            [&](FakeHost::Para& p) {
                const std::string group(100, 'g');
                p = { 0, 1, 120, ParaType_t::Enu, entries({ group + "$a", group + "$b" }, 120), 0 };
            },
            1, 1 },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.data(host.paras[Param]);
        auto* menu = placed(new CMenuWithSub(CRect(10, 10, 110, 30), &menuEditor, Param, &host, kWhiteCColor,
            true, nullptr, nullptr, 0, true, kLeftText));
        EXPECT_EQ(menu->getNbEntries(), c.mainEntries);
        EXPECT_EQ(menu->getSubMenuCount(), c.subMenus);
        for (int i = 0; i < menu->getSubMenuCount(); ++i)
            EXPECT_LE(menu->getGroupMenu(i)->getName().size(), 79u);
        // Refreshes anywhere in or out of range stay inside the tables.
        for (float v : { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, 1e9f })
            menu->setQxValue(v);
        render();
    }
}

TEST_F(Menus, LearnMenuLightsWhileLearning)
{
    enumerated({ "Off", "Learn", "Clear", "Clear All", "Load", "Save", "Rest.Fact" }, 10);
    auto* menu = placed(new CMenuECS(CRect(10, 10, 30, 30), &menuEditor, Param, &host, kWhiteCColor));
    CBitmap* lamp = film(20, 20, 2);
    menu->setBitmap(lamp);
    // The menu keeps its own reference to the bitmap, so the test's reference can be released
    // here.
    lamp->forget();
    EXPECT_EQ(listing(*menu), "Off|Learn|Clear|Clear All|Load|Save|Rest.Fact");
    menu->setQxValue(0.0f);
    render();
    // The 20 by 20 rectangle holds 400 pixels. All of them show the first frame's colour while the
    // value is 0.
    EXPECT_EQ(count(CRect(10, 10, 30, 30), Colours[0]), 400);

    answer({ "Learn" });
    down(20, 20);
    // "Learn" is index 1 of 0..6, so it writes 1/6, which the log shows as 0.17.
    EXPECT_EQ(parameters.calls, (Log { "touched 12", "set 12=0.17" }));
    EXPECT_TRUE(menu->isOn());
    render();
    EXPECT_EQ(count(CRect(10, 10, 30, 30), Colours[1]), 400);

    // The last entry keeps the lamp on, while value 0 ("Off") turns it off.
    menu->setQxValue(6.0f / 6.0f);
    EXPECT_TRUE(menu->isOn());
    menu->setQxValue(0.0f);
    EXPECT_FALSE(menu->isOn());
    render();
    EXPECT_EQ(count(CRect(10, 10, 30, 30), Colours[0]), 400);
}

// ---- File lists ----

class FileMenus : public Menus {
protected:
    void SetUp() override
    {
        Menus::SetUp();
        // The run's random seed plus a per-process serial gives each test its own folder, so tests
        // cannot see each other's files.
        static int serial = 0;
        folder = std::filesystem::temp_directory_path()
            / ("mirandel-menus-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + std::to_string(++serial));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::filesystem::remove_all(folder, ignored);
        Menus::TearDown();
    }
    // The file is given one byte of content so it exists on disk for the list to find.
    void file(const std::string& name) { std::ofstream(folder / name) << "x"; }
    void subfolder(const std::string& name) { std::filesystem::create_directory(folder / name); }
    CMenuFileList* listMenu(FileList_c& list)
    {
        // The list menu gets no host parameter-table pointer. "(empty)" is the text it shows when
        // the list has nothing.
        return placed(new CMenuFileList(
            CRect(10, 10, 110, 30), &menuEditor, Param, nullptr, &list, 0, &host, "(empty)"));
    }

    std::filesystem::path folder;
};

TEST_F(FileMenus, BankFoldersAndProgramFilesAreListedByName)
{
    for (const char* name : { "Pads", "Basses", "Leads" })
        subfolder(name);
    for (const char* name : { "b.fxp", "a.fxp", "notes.txt" })
        file(name);
    FileList_c banks;
    // The empty extension, together with true in the refresh, lists sub-folders. The "fxp" list
    // below takes files instead, so notes.txt is left out.
    banks.create(Tool::Disk::Extension_c(), 128);
    banks.refreshFromDir(Tool::Disk::Path_c(folder.string()), true);
    FileList_c programs;
    programs.create(Tool::Disk::Extension_c(Qua::String_c("fxp")), 128);
    programs.refreshFromDir(Tool::Disk::Path_c(folder.string()), false);

    CMenuFileList* bankMenu = listMenu(banks);
    EXPECT_EQ(bankMenu->getNbEntries(), 0);
    bankMenu->fill(2);
    // Entries come sorted by name, whatever order the folders were created in. fill's argument
    // marks the selected entry, here index 2, "Pads".
    EXPECT_EQ(listing(*bankMenu), "Basses|Leads|Pads");
    EXPECT_TRUE(bankMenu->isCheckEntry(2));
    EXPECT_EQ(bankMenu->getNbItemsPerColumn(), 26);
    render();
    EXPECT_TRUE(showsText(bankMenu->getViewSize(), "Pads", kWhiteCColor));

    CMenuFileList* programMenu = listMenu(programs);
    programMenu->fill(0);
    // Entries show file names without their extension.
    EXPECT_EQ(listing(*programMenu), "a|b");
    answer({ "b" });
    down(50, 20);
    EXPECT_EQ(menuEditor.chosen, programMenu);
    EXPECT_EQ(programMenu->getCurrentIndex(), 1);
    EXPECT_TRUE(programMenu->isCheckEntry(1));
    EXPECT_FALSE(programMenu->isCheckEntry(0));
}

TEST_F(FileMenus, EmptyFolderShowsTheEmptyTextAndAnEntryOutsideTheListNothing)
{
    FileList_c empty;
    empty.create(Tool::Disk::Extension_c(), 128);
    empty.refreshFromDir(Tool::Disk::Path_c(folder.string()), true);
    CMenuFileList* menu = listMenu(empty);
    menu->fill(0);
    EXPECT_EQ(listing(*menu), "(empty)");

    FileList_c names;
    names.addItem(Tool::Disk::Path_c("one.fxp"));
    names.addItem(Tool::Disk::Path_c(".fxp"));
    names.addItem(Tool::Disk::Path_c(std::string(400, 'n') + ".fxp"));
    CMenuFileList* other = listMenu(names);
    // Filling with an index outside 0..2, such as 3 or -1, leaves the menu empty.
    other->fill(3);
    EXPECT_EQ(other->getNbEntries(), 0);
    other->fill(-1);
    EXPECT_EQ(other->getNbEntries(), 0);
    other->fill(0);
    EXPECT_EQ(other->getNbEntries(), 3);
    EXPECT_STREQ(other->getEntry(0), "one");
    // A name that is only an extension is listed as "unknown". The 400-character name is cut to
    // 335 characters.
    EXPECT_STREQ(other->getEntry(1), "unknown");
    EXPECT_EQ(std::string(other->getEntry(2)), std::string(335, 'n'));
}

} // namespace menus_test
