// The plug-in object's reactions to settings changes, against a double of
// the plug-in object that records the commands it is given and the calls
// made on it.
#include "framework/SynthReactions.h"
#include "framework/ParaSet.h"
#include "framework/SynGlo.h"
#include "framework/SynGloIns.h"
#include "framework/SynthReactionHost.h"
#ifndef _WIN32
#include "framework/SysGlo.h"
#endif

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class FakeSynth : public SynthReactionHost_i {
public:
    bool isOpened() override { return opened; }
    bool isStarting() override { return starting; }
    bool inHostOrEditorCall() override { return inCall; }
    bool audioBlockRan() override { return blockRan; }
    int getInstrumentCount() override { return instruments; }
    int getStereoOutCount() override { return stereo; }
    int getMonoOutCount() override { return mono; }
    bool hasEditor() override { return editor; }
    int getEditorResIdx() override { return resIdx; }

    bool queueCommand(CmdRing_t ring, char cmd, int a, int b, bool removeEqual) override
    {
        if (ringFull)
            return false;
        log.push_back(std::string(ring == CmdRing_t::Audio ? "rt " : "gui ") + cmd + " " + std::to_string(a)
            + " " + std::to_string(b) + (removeEqual ? " unique" : ""));
        return true;
    }
    void setFlagAccChVol(int i, bool on) override { note("accChVol", i, on); }
    void setResolutionCountdown(int ticks) override { note("countdown", ticks); }
    void setEditIns(int i) override { note("setEditIns", i); }
    void consistentMuteSolo(int i, bool solo, int from, int to, bool quiet) override
    {
        log.push_back("muteSolo " + std::to_string(i) + " " + (solo ? "solo" : "mute") + " "
            + std::to_string(from) + " " + std::to_string(to) + (quiet ? " quiet" : ""));
    }
    void setOutIdx(int i, int v) override { note("outIdx", i, v); }
    void setReportedProgram(int p) override { note("program", p); }
    bool exportPatch(int i, const Tool::Disk::Path_c& path) override
    {
        log.push_back("export " + std::to_string(i) + " " + path.c_str());
        return true;
    }
    bool importPatch(int i, const Tool::Disk::Path_c& path) override
    {
        log.push_back("import " + std::to_string(i) + " " + path.c_str());
        return importWorks;
    }
    void tellUser(const char* title, const char* text) override
    {
        log.push_back(std::string("tell ") + title + " | " + text);
    }
    int getHostParaCount() override { return static_cast<int>(withReaction.size()); }
    bool hasHostParaReaction(int i) override { return withReaction[static_cast<size_t>(i)]; }
    void runHostParaReaction(int i) override { note("entryReaction", i); }

    void note(const char* what, int a, int b = -999)
    {
        log.push_back(
            std::string(what) + " " + std::to_string(a) + (b != -999 ? " " + std::to_string(b) : ""));
    }

    bool opened = true;
    bool starting = false;
    bool inCall = false;
    bool blockRan = true;
    bool editor = true;
    bool importWorks = true;
    bool ringFull = false; // every command is dropped
    int instruments = 4;
    int stereo = 1;
    int mono = 0;
    int resIdx = 0;
    std::vector<bool> withReaction;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// Paths reach the plug-in object with the build's separator.
std::string sep(std::string text)
{
    for (char& c : text)
        if (c == '/')
            c = Tool::Disk::Path_c::PathSeparator;
    return text;
}

class Reactions : public testing::Test {
protected:
    Reactions()
    {
        glo.getParaSetPtr(&gloSlot, 1);
        ins.getParaSetPtr(&insSlot, 4);
    }

    // A write as the plug-in object makes it: the table, then the reactions.
    void writeGlo(int column, int v)
    {
        gloSlot->setParaVal(0, column, v);
        reactions.postprocessParaChange(0, &glo, column);
    }
    void writeIns(int set, int column, int v)
    {
        insSlot->setParaVal(set, column, v);
        reactions.postprocessParaChange(set, &ins, column);
    }
    void writeInsText(int set, int column, const char* text)
    {
        insSlot->setParaCharPtr(set, column, text);
        reactions.postprocessParaChange(set, &ins, column);
    }

    FakeSynth host;
    ParaSet_c* gloSlot = nullptr;
    ParaSet_c* insSlot = nullptr;
    SynGlo_c glo { 4 };
    // Built with more outputs than the plug-in may offer at the moment.
    SynGloIns_c ins { 2, 2, 128 };
    SynthReactions_c reactions { &host, &glo, &ins, nullptr };
};

// Outside any host or editor call and not starting, EditIns is queued on the gui ring as 'O' with
// the new index. Inside a call, or while starting, the host object is set at once, so the second
// and third writes log setEditIns instead of a command.
TEST_F(Reactions, EditInsIsQueuedFromIdleAndSetAtOnceInsideCalls)
{
    writeGlo(SynGlo_c::EditIns, 3);
    host.inCall = true;
    writeGlo(SynGlo_c::EditIns, 2);
    host.inCall = false;
    host.starting = true;
    writeGlo(SynGlo_c::EditIns, 1);
    EXPECT_EQ(host.log, (Log { "gui O 3 0", "setEditIns 2", "setEditIns 1" }));
}

// Only a switch to 1 from another value queues the command, and only after an audio block has run.
// Writes before blockRan log nothing, and going back to 0 logs nothing. The rise to 1 queues one
// audio-ring 'Y' with -1, -1, marked unique.
TEST_F(Reactions, SendModeAsksTheAudioThreadForAllLearnedControllersOnceItRuns)
{
    host.blockRan = false;
    writeGlo(SynGlo_c::MidiCCMode, 0);
    writeGlo(SynGlo_c::MidiCCMode, 1);
    EXPECT_TRUE(host.log.empty());

    host.blockRan = true;
    writeGlo(SynGlo_c::MidiCCMode, 0);
    EXPECT_TRUE(host.log.empty());
    writeGlo(SynGlo_c::MidiCCMode, 1);
    EXPECT_EQ(host.log, (Log { "rt Y -1 -1 unique" }));
    // Staying at "receive+send" sends nothing more.
    writeGlo(SynGlo_c::MidiCCMode, 1);
    EXPECT_EQ(host.log.size(), 1u);
}

// A whole set loaded (a bank, a reset) looks at the mode too, and runs the
// reactions of the host parameter entries that have one.
TEST_F(Reactions, WholeSetChangeChecksTheModeThenRunsEntryReactions)
{
    // Entries 1 and 3 have a reaction, so only those two run.
    host.withReaction = { false, true, false, true };
    writeGlo(SynGlo_c::MidiCCMode, 0);
    // The mode goes into the table without the reactions, so only the whole-set call that follows
    // can see it became 1.
    gloSlot->setParaVal(0, SynGlo_c::MidiCCMode, 1);
    // Column -1 is the whole-set case. It reports the mode rise first, then runs the entry
    // reactions in index order.
    reactions.postprocessParaChange(2, &ins, -1);
    EXPECT_EQ(host.log, (Log { "rt Y -1 -1 unique", "entryReaction 1", "entryReaction 3" }));
}

// Each change passes the instrument, whether solo or mute changed, and the range 0 to 3. Neither
// call is quiet.
TEST_F(Reactions, MuteAndSoloKeepTheInstrumentsConsistent)
{
    writeIns(2, SynGloIns_c::Solo, 1);
    writeIns(1, SynGloIns_c::Mute, 1);
    EXPECT_EQ(host.log, (Log { "muteSolo 2 solo 0 3", "muteSolo 1 mute 0 3" }));
}

// One routing case holds the plug-in's stereo and mono output counts, the value written, the value
// the table should keep and the output index given to the host.
struct RouteCase {
    int stereo;
    int mono;
    int value;
    int kept;
    int outIdx;
};

// Used in failure messages, so a failing case reads like "2S2M value 3".
std::ostream& operator<<(std::ostream& os, const RouteCase& c)
{
    return os << c.stereo << "S" << c.mono << "M value " << c.value;
}

// Derives from the fixture, so each case gets its own FakeSynth and tables.
class OutputRouting : public Reactions, public testing::WithParamInterface<RouteCase> { };

// Only set 1 is written, so exactly one outIdx line is expected.
TEST_P(OutputRouting, StereoPairsThenMonoOutputs)
{
    const RouteCase& c = GetParam();
    host.stereo = c.stereo;
    host.mono = c.mono;
    writeIns(1, SynGloIns_c::OutputSelection, c.value);
    EXPECT_EQ(ins.getParaVal(1, SynGloIns_c::OutputSelection), c.kept);
    EXPECT_EQ(host.log, (Log { "outIdx 1 " + std::to_string(c.outIdx) }));
}

// Stereo pairs come first, two outputs each, then mono outputs. With 2 stereo and 2 mono: value 0
// gives 0, 1 gives 2, 2 gives 4, and 3 gives 5. With 1 stereo and 2 mono, value 2 gives 1*2+1 = 3.
// With no stereo, value 1 gives 1. With 1 stereo and no mono, values 1 and 3 have no output and
// are kept as 0, index 0.
INSTANTIATE_TEST_SUITE_P(Settings, OutputRouting,
    testing::Values(RouteCase { 1, 0, 1, 0, 0 }, RouteCase { 1, 0, 3, 0, 0 }, RouteCase { 2, 2, 0, 0, 0 },
        RouteCase { 2, 2, 1, 1, 2 }, RouteCase { 2, 2, 2, 2, 4 }, RouteCase { 2, 2, 3, 3, 5 },
        RouteCase { 1, 2, 2, 2, 3 }, RouteCase { 0, 2, 1, 1, 1 }));

TEST_F(Reactions, BankAndProgramAreLoadedFromIdle)
{
    // Makes instrument 2 the edit instrument, then drops its log line.
    writeGlo(SynGlo_c::EditIns, 2);
    host.log.clear();
    // Instrument 2 gets program 7 without the reactions. So "program 7" can only come from reading
    // the edit instrument's row, not instrument 3's 9.
    insSlot->setParaVal(2, SynGloIns_c::Program, 7);
    writeIns(3, SynGloIns_c::Bank, 5);
    writeIns(3, SynGloIns_c::Program, 9);
    // The host is told the edit instrument's program, whichever set changed.
    EXPECT_EQ(host.log, (Log { "gui K 3 5", "program 7", "gui J 3 9" }));
}

// A command the ring drops is not lost: the next try sends it with the
// setting's value at that time, once.
TEST_F(Reactions, BankProgramAndEditInsDroppedByTheRingGoAgainLater)
{
    // With the ring full every command is refused and kept, and the first retry is refused as
    // well.
    host.ringFull = true;
    writeGlo(SynGlo_c::EditIns, 2);
    writeIns(3, SynGloIns_c::Bank, 5);
    writeIns(3, SynGloIns_c::Program, 9);
    reactions.retryFollowUps();
    host.log.clear();
    host.ringFull = false;
    // The program changes after the drop but before the retry, so the retry reads the table and
    // sends 11 rather than the 9 first written.
    insSlot->setParaVal(3, SynGloIns_c::Program, 11);
    reactions.retryFollowUps();
    EXPECT_EQ(host.log, (Log { "gui O 2 0", "gui K 3 5", "gui J 3 11" }));
    host.log.clear();
    // Each kept command goes only once, so a third retry finds nothing.
    reactions.retryFollowUps();
    EXPECT_EQ(host.log, Log {});
}

// A later command of the same setting that gets through makes the kept one
// needless; the other instruments' kept ones still go.
TEST_F(Reactions, ASentCommandReplacesTheDroppedOne)
{
    host.ringFull = true;
    writeIns(1, SynGloIns_c::Program, 4);
    writeIns(2, SynGloIns_c::Program, 6);
    host.ringFull = false;
    // Instrument 1's program 5 gets through, so its dropped 4 is discarded. Instrument 2's 6 is
    // still kept and is the only one retried.
    writeIns(1, SynGloIns_c::Program, 5);
    host.log.clear();
    reactions.retryFollowUps();
    EXPECT_EQ(host.log, (Log { "gui J 2 6" }));
}

TEST_F(Reactions, SavePathExports)
{
    // The instrument's save path goes to exportPatch unchanged except for the separator.
    writeInsText(1, SynGloIns_c::PresetSavePath, "/Users/a/Banks/Live/Pad.fxp");
    EXPECT_EQ(host.log, (Log { sep("export 1 /Users/a/Banks/Live/Pad.fxp") }));
}

TEST_F(Reactions, LoadPathImportsAndTellsTheUserWhenItFails)
{
    // An empty load path neither imports nor tells the user anything.
    writeInsText(0, SynGloIns_c::PresetLoadPath, "");
    EXPECT_TRUE(host.log.empty());
    writeInsText(0, SynGloIns_c::PresetLoadPath, "/a/Pad.fxp");
    EXPECT_EQ(host.log, (Log { sep("import 0 /a/Pad.fxp") }));
    host.log.clear();
    host.importWorks = false;
    // A failed import is followed by a message whose text ends with a newline and the path.
    writeInsText(2, SynGloIns_c::PresetLoadPath, "/a/Gone.fxp");
    EXPECT_EQ(host.log,
        (Log { sep("import 2 /a/Gone.fxp"),
            sep("tell Quarvel Load Error | Could not load this preset!\n/a/Gone.fxp") }));
}

struct ShortenCase {
    std::string path;
    std::string shown;
};

class LoadErrorPath : public testing::TestWithParam<ShortenCase> { };

TEST_P(LoadErrorPath, LongPathsKeepTheirEnds)
{
    // shortenPath is static, so no fixture or host is needed.
    EXPECT_EQ(SynthReactions_c::shortenPath(GetParam().path), GetParam().shown);
}

// Path48 is 1 + 41 + 6 = 48 characters, the longest that is shown whole. Path60 is 15 + 37 + 8 =
// 60.
const std::string Path48 = "/" + std::string(41, 'b') + "/P.fxp";
const std::string Path60 = "/Users/a/Banks/" + std::string(37, 'L') + "/Pad.fxp";

// Longer paths keep the first 16 characters, then "...", then the last 29, for 48 in all. For
// Path48 + "x" (49 characters) the tail starts at 49 - 29 = 20. For Path60 the head is
// "/Users/a/Banks/L" and the tail is 21 L's plus "/Pad.fxp".
INSTANTIATE_TEST_SUITE_P(Settings, LoadErrorPath,
    testing::Values(ShortenCase { "", "" }, ShortenCase { Path48, Path48 },
        ShortenCase { Path48 + "x", Path48.substr(0, 16) + "..." + (Path48 + "x").substr(49 - 29) },
        ShortenCase { Path60, "/Users/a/Banks/L..." + std::string(21, 'L') + "/Pad.fxp" }));

TEST_F(Reactions, SixtyCharacterPathInTheLoadErrorShowsHeadAndTail)
{
    // Guards the lengths the shortening cases depend on.
    ASSERT_EQ(Path48.size(), 48u);
    ASSERT_EQ(Path60.size(), 60u);
    host.importWorks = false;
    writeInsText(0, SynGloIns_c::PresetLoadPath, Path60.c_str());
    // Expects the import line, then the message.
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1],
        sep("tell Quarvel Load Error | Could not load this preset!\n/Users/a/Banks/L..."
            + std::string(21, 'L') + "/Pad.fxp"));
}

TEST_F(Reactions, OtherColumnsAndPartsCauseNothing)
{
    // GloTune, column 11 and VeloLo have no reactions.
    writeGlo(SynGlo_c::GloTune, 4410);
    writeIns(0, 11, 1);
    writeIns(0, SynGloIns_c::VeloLo, 20);
    // A part the reactions were not built with is ignored even on the EditIns column, as is a null
    // part.
    SynGlo_c stranger(1);
    ParaSet_c* slot = nullptr;
    stranger.getParaSetPtr(&slot, 1);
    reactions.postprocessParaChange(0, &stranger, SynGlo_c::EditIns);
    reactions.postprocessParaChange(0, nullptr, -1);
    EXPECT_TRUE(host.log.empty());
    // Built without a host, it still gets a reacting column; the test only needs the call to
    // return.
    SynthReactions_c unbound(nullptr, &glo, &ins, nullptr);
    unbound.postprocessParaChange(0, &glo, SynGlo_c::EditIns);
}

#ifndef _WIN32

// Adds system settings, present only on non-Windows builds, through a second reactions object that
// shares the host and tables.
class SystemReactions : public Reactions {
protected:
    SystemReactions() { sys.getParaSetPtr(&sysSlot); }

    void writeSys(int column, int v)
    {
        sysSlot->setParaVal(0, column, v);
        withSys.postprocessParaChange(0, &sys, column);
    }

    ParaSet_c* sysSlot = nullptr;
    SysGlo_c sys { "mirandel", true };
    SynthReactions_c withSys { &host, &glo, &ins, &sys };
};

// While the object is not opened nothing is set. Once opened, each write sets the flag with the
// new value on every instrument, 0 and 1 here.
TEST_F(SystemReactions, MidiVolumeSwitchReachesEveryInstrumentOnceOpened)
{
    host.opened = false;
    writeSys(SysGlo_c::AcceptMidiVol, 0);
    EXPECT_TRUE(host.log.empty());
    host.opened = true;
    host.instruments = 2;
    writeSys(SysGlo_c::AcceptMidiVol, 0);
    writeSys(SysGlo_c::AcceptMidiVol, 1);
    EXPECT_EQ(host.log, (Log { "accChVol 0 0", "accChVol 1 0", "accChVol 0 1", "accChVol 1 1" }));
}

// The countdown of 20 starts only if the new value differs from getEditorResIdx (0 here), an
// editor exists and the object is opened. Each write before the last fails one of these.
TEST_F(SystemReactions, ResolutionChangeStartsTheCountdownOnlyWhenItDiffers)
{
    writeSys(SysGlo_c::GuiResolution, 0);
    EXPECT_TRUE(host.log.empty());
    host.editor = false;
    writeSys(SysGlo_c::GuiResolution, 1);
    EXPECT_TRUE(host.log.empty());
    host.editor = true;
    host.opened = false;
    writeSys(SysGlo_c::GuiResolution, 1);
    EXPECT_TRUE(host.log.empty());
    host.opened = true;
    writeSys(SysGlo_c::GuiResolution, 1);
    EXPECT_EQ(host.log, (Log { "countdown 20" }));
}

#endif

} // namespace
