// MIDI intake of the plug-in object through the host's dispatcher, and its
// note calls, with recording instruments and voices in its tables.
// The plug-in object links only where the file chooser has a body: not yet
// on Windows.
#ifndef _WIN32

#include "framework/NoteTableHost.h"
#include "framework/PartGroup.h"
#include "framework/Synth.h"
#include "tests/support/ScopedPreferences.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Formats n bytes as two-digit uppercase hex joined by single spaces, with no leading space; for
// example {0x90, 60, 100} gives "90 3C 64". t has room for " XX" plus the terminator.
std::string hex(const unsigned char* b, int n)
{
    std::string s;
    char t[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// Records every call the note table makes on an instrument into the shared log, prefixed
// "ins<index> ", so each test can check the order of calls across instruments and voices.
class FakeInstrument : public PartGroup_c, public MidiInstrument_i {
public:
    FakeInstrument(int index_, Log* log_)
        : index(index_)
        , log(log_)
    {
    }
    // Only the first three bytes are logged, so a one-data-byte message still shows its unused
    // third byte.
    void rememberEvent(int delta, unsigned char* bytes) override
    {
        say("event " + std::to_string(delta) + " " + hex(bytes, 3));
    }
    void MidiReset() override { say("MidiReset"); }
    void clearOneMR(int note) override { say("clearOneMR " + std::to_string(note)); }
    bool getFlagMonoLegato() override { return legato; }
    NoteCounts_c& getNoteCounts() override { return counts; }
    void setFlagFirstNoteActive(int, bool) override { }
    // Mono needs both the flag and a voice limit of 1, so a test must set both to get mono
    // handling.
    bool getFlagMonoMode() override { return mono && limit == 1; }
    int getVoiceLimit() override { return limit; }
    void noteVanishes(int voice, int note) override
    {
        say("vanish " + std::to_string(voice) + " " + std::to_string(note));
    }
    void say(const std::string& s) { log->push_back("ins" + std::to_string(index) + " " + s); }

    int index;
    Log* log;
    // The synth keeps these counts itself; the reset test reads `sounding` afterwards to check it
    // went back to 0.
    NoteCounts_c counts;
    bool mono = false;
    bool legato = false;
    int limit = 4;
};

// Records voice calls as "voice<index> ...", sharing the instrument recorders' log so their order
// can be compared.
class FakeVoice : public PartGroup_c, public NoteVoice_i {
public:
    FakeVoice(int index_, Log* log_)
        : index(index_)
        , log(log_)
    {
    }
    // The group's own note calls stay callable beside the note table's.
    using PartGroup_c::NoteOff;
    using PartGroup_c::prepProc;
    // Logs "start ins<i> note/velocity", with " reused" and " glide" added when those flags are
    // set. MonoLegatoReuseGlides expects both flags.
    void prepProc(int instrument, NoteC_c n, bool reused, bool glide) override
    {
        say("start ins" + std::to_string(instrument) + " " + std::to_string(n.note) + "/"
            + std::to_string(n.velocity) + (reused ? " reused" : "") + (glide ? " glide" : ""));
    }
    void NoteOff(int instrument, NoteC_c n) override
    {
        say("off ins" + std::to_string(instrument) + " " + std::to_string(n.note) + "/"
            + std::to_string(n.velocity));
    }
    void quickFadeOut() override { say("quickFadeOut"); }
    void say(const std::string& s) { log->push_back("voice" + std::to_string(index) + " " + s); }

    int index;
    Log* log;
};

// The constructor opens the object and then points every instrument and voice slot at a recorder.
// The unique_ptr vectors own the recorders, and the tables hold raw pointers only.
class TestSynth : public Synth {
public:
    static constexpr int Instruments = 2;
    static constexpr int Voices = 4;

    // A null host callback means nothing the object sends reaches a host. Exporting parameters is
    // switched off, so only the note and MIDI paths are tested here.
    TestSynth()
        : Synth(nullptr,
            { .instrumentMemories = Instruments,
                .stride = 1,
                .instruments = Instruments,
                .voices = Voices,
                .product = "NoteTest",
                .uniqueIds = "NtT1",
                .version = "1.0",
                .exportParameters = false,
                .isSynth = true })
    {
        open();
        for (int i = 0; i < Instruments; ++i) {
            instruments.push_back(std::make_unique<FakeInstrument>(i, &log));
            insTab[i] = instruments.back().get();
        }
        for (int i = 0; i < Voices; ++i) {
            voices.push_back(std::make_unique<FakeVoice>(i, &log));
            voiceTab[i] = voices.back().get();
        }
    }
    ~TestSynth() override
    {
        // The idle timer calls into this object: it stops before any of the
        // object goes. The tables go with it; the recorders are ours.
        closeShutdown();
    }
    void initECS() override { }
    void processReplacing(float**, float**, VstInt32) override { }

    // Joins the log with ", " and empties it, so each check sees only what happened since the
    // previous take. An empty log yields "".
    std::string take()
    {
        std::string all;
        for (const std::string& s : log)
            all += (all.empty() ? "" : ", ") + s;
        log.clear();
        return all;
    }

    Log log;
    std::vector<std::unique_ptr<FakeInstrument>> instruments;
    std::vector<std::unique_ptr<FakeVoice>> voices;
};

// A host's event list of any length.
struct HostEvents {
    // Same layout as the start of VstEvents, but with eight pointer slots. send fills one slot per
    // event, so a call takes at most eight events.
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstEvent* events[8] = {};
};

// Zeroes the whole event and sets byteSize to the struct size. Passing another type lets a test
// check that events which are not MIDI are dropped.
VstMidiEvent ev(int delta, int b0, int b1, int b2, VstInt32 type = kVstMidiType)
{
    VstMidiEvent m = {};
    m.type = type;
    m.byteSize = sizeof m;
    m.deltaFrames = delta;
    m.midiData[0] = static_cast<char>(b0);
    m.midiData[1] = static_cast<char>(b1);
    m.midiData[2] = static_cast<char>(b2);
    return m;
}

class SynthMidi : public testing::Test {
protected:
    // Hands the events to the plug-in through the dispatcher.
    VstIntPtr send(std::vector<VstMidiEvent> midi, int count = -1)
    {
        HostEvents list;
        // A count of -1 announces every supplied event; any other count can announce fewer than
        // are in the list. The tests expect the dispatcher to return 1.
        list.numEvents = count < 0 ? static_cast<VstInt32>(midi.size()) : count;
        for (size_t i = 0; i < midi.size(); ++i)
            list.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        AEffect* e = synth.getAeffect();
        return e->dispatcher(e, effProcessEvents, 0, 0, &list, 0.0f);
    }

    ScopedPreferences prefs;
    TestSynth synth;
};

// One parameterised case. name becomes the test's name, and queued is the expected log as take()
// joins it.
struct Stream {
    const char* name;
    int channelOfIns1; // "InsChIdx" of instrument 1 (instrument 0 takes all)
    std::vector<VstMidiEvent> events;
    const char* queued;
};

class SynthMidiStream : public SynthMidi, public testing::WithParamInterface<Stream> { };

// Each case moves instrument 1 to its channel before sending. In OnlyItsChannel, 0x92 is on
// channel 2, so only instrument 0 logs it, while 0xB3 on channel 3 reaches both. Delta frames come
// through unchanged.
TEST_P(SynthMidiStream, ReachesTheInstrumentsOnTheirChannel)
{
    synth.getSynGloIns()->setParaVal(1, SynGloIns_c::InsChIdx, GetParam().channelOfIns1);
    EXPECT_EQ(send(GetParam().events), 1);
    EXPECT_EQ(synth.take(), GetParam().queued);
}

// In the dropped case, a data byte of 0x90 and a status byte of 0x40 are both refused, and so is
// type 6. The 0xC0 event is kept: its delta of -7 arrives as 0, and its third byte 0x99 arrives as
// 00, because a program change carries one data byte.
INSTANTIATE_TEST_SUITE_P(Streams, SynthMidiStream,
    testing::Values(
        Stream { "EveryChannel", 16, { ev(5, 0x90, 60, 100), ev(9, 0x8F, 60, 0) },
            "ins0 event 5 90 3C 64, ins1 event 5 90 3C 64, ins0 event 9 8F 3C 00, ins1 event 9 8F 3C 00" },
        Stream { "OnlyItsChannel", 3, { ev(0, 0x92, 60, 100), ev(1, 0xB3, 7, 90) },
            "ins0 event 0 92 3C 64, ins0 event 1 B3 07 5A, ins1 event 1 B3 07 5A" },
        Stream { "SystemMessagesToTheFirst", 16, { ev(2, 0xFF, 0, 0) }, "ins0 event 2 FF 00 00" },
        Stream { "MalformedAndForeignEventsDropped", 16,
            { ev(0, 0x90, 0x90, 100), ev(0, 0x40, 1, 1), ev(0, 0x90, 60, 100, 6 /* sysex */),
                ev(-7, 0xC0, 5, 0x99) },
            "ins0 event 0 C0 05 00, ins1 event 0 C0 05 00" },
        Stream { "NoEventsNothingHappens", 16, {}, "" }),
    [](const testing::TestParamInfo<Stream>& info) { return std::string(info.param.name); });

TEST_F(SynthMidi, ACountOfZeroReadsNoEvent)
{
    // The list holds one note-on but announces zero events, so no instrument is called.
    EXPECT_EQ(send({ ev(0, 0x90, 60, 100) }, 0), 1);
    EXPECT_EQ(synth.take(), "");
}

TEST_F(SynthMidi, MidiChannelCountsAndCanDo)
{
    AEffect* e = synth.getAeffect();
    EXPECT_EQ(e->dispatcher(e, effGetNumMidiInputChannels, 0, 0, nullptr, 0.0f), 16);
    EXPECT_EQ(e->dispatcher(e, effGetNumMidiOutputChannels, 0, 0, nullptr, 0.0f), 16);
    char receive[] = "receiveVstEvents", receiveMidi[] = "receiveVstMidiEvent";
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, receive, 0.0f), 1);
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, receiveMidi, 0.0f), 1);
}

// noteOn returns the voice it took: 0, then 1, or -1 when the instrument is muted. After noteOff
// the voice's state is Off and NotesOn still counts the note. Only finishVoice frees the voice,
// which tells the instrument the note vanished and brings NotesOn back to 0.
TEST_F(SynthMidi, NotesStartAndEndTheirVoices)
{
    SynGloIns_c* sgi = synth.getSynGloIns();
    EXPECT_EQ(synth.noteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0)), 0);
    EXPECT_EQ(synth.noteOn(1, NoteC_c(64, 90, 2), NoteC_c(64, 90, 2)), 1);
    EXPECT_EQ(synth.take(), "voice0 start ins0 60/100, voice1 start ins1 64/90");
    EXPECT_EQ(sgi->getParaVal(0, SynGloIns_c::NotesOn), 1);
    synth.noteOff(0, NoteC_c(60, 33, 0));
    EXPECT_EQ(synth.take(), "voice0 off ins0 60/33");
    EXPECT_EQ(synth.getPolyNoteTable()->getState(0), NoteState_t::Off);
    synth.finishVoice(0);
    EXPECT_EQ(synth.take(), "ins0 vanish 0 60");
    EXPECT_EQ(sgi->getParaVal(0, SynGloIns_c::NotesOn), 0);
    sgi->setParaVal(1, SynGloIns_c::Mute, 1);
    EXPECT_EQ(synth.noteOn(1, NoteC_c(65, 90, 2), NoteC_c(65, 90, 2)), -1);
    EXPECT_EQ(synth.take(), "");
}

// The note and velocity bounds are inclusive: 36 and 48 pass, 49 fails, velocity 101 fails. The
// channel must equal 3, and instrument 7 lies past the two there are.
TEST_F(SynthMidi, InstrumentWantsReadsItsSettings)
{
    SynGloIns_c* sgi = synth.getSynGloIns();
    sgi->setParaVal(0, SynGloIns_c::InsChIdx, 3);
    sgi->setParaVal(0, SynGloIns_c::NoteLo, 36);
    sgi->setParaVal(0, SynGloIns_c::NoteHi, 48);
    sgi->setParaVal(0, SynGloIns_c::VeloLo, 20);
    sgi->setParaVal(0, SynGloIns_c::VeloHi, 100);
    EXPECT_TRUE(synth.InstrumentWants(0, NoteC_c(36, 20, 3)));
    EXPECT_TRUE(synth.InstrumentWants(0, NoteC_c(48, 100, 3)));
    EXPECT_FALSE(synth.InstrumentWants(0, NoteC_c(48, 100, 4)));
    EXPECT_FALSE(synth.InstrumentWants(0, NoteC_c(49, 100, 3)));
    EXPECT_FALSE(synth.InstrumentWants(0, NoteC_c(40, 101, 3)));
    EXPECT_FALSE(synth.InstrumentWants(7, NoteC_c(40, 50, 3)));
}

// With the limit at 1, the second note reuses voice 0. The old note vanishes first, then the voice
// starts again with reused set and, because of legato, glide.
TEST_F(SynthMidi, MonoLegatoReuseGlides)
{
    FakeInstrument& ins = *synth.instruments[0];
    ins.mono = true;
    ins.limit = 1;
    synth.noteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
    ins.legato = true;
    EXPECT_EQ(synth.noteOn(0, NoteC_c(62, 80, 0), NoteC_c(62, 80, 0)), 0);
    EXPECT_EQ(
        synth.take(), "voice0 start ins0 60/100, ins0 vanish 0 60, voice0 start ins0 62/80 reused glide");
}

// Reset calls MidiReset on each instrument. Only the held voice 0 gets an off call, carrying its
// own velocity of 100, followed by clearOneMR. Voice 1 was already released and is only freed. A
// clock byte leaves the log empty.
TEST_F(SynthMidi, SystemResetEndsEveryNote)
{
    synth.noteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
    synth.noteOn(1, NoteC_c(62, 100, 5), NoteC_c(62, 100, 5));
    synth.noteOff(1, NoteC_c(62, 0, 5));
    synth.take();
    unsigned char reset[4] = { 0xFF, 0, 0, 0 };
    synth.processMidiFx(reset);
    EXPECT_EQ(synth.take(), "ins0 MidiReset, ins1 MidiReset, voice0 off ins0 60/100, ins0 clearOneMR 60");
    PolyNoteTable_c* table = synth.getPolyNoteTable();
    EXPECT_EQ(table->getSoundingCount(), 0);
    EXPECT_EQ(table->getState(0), NoteState_t::Free);
    EXPECT_EQ(table->getState(1), NoteState_t::Free);
    EXPECT_EQ(synth.instruments[0]->counts.sounding, 0);
    EXPECT_EQ(synth.instruments[1]->counts.sounding, 0);
    unsigned char clock[4] = { 0xF8, 0, 0, 0 };
    synth.processMidiFx(clock);
    EXPECT_EQ(synth.take(), "");
}

// hardNoteOff ends both of instrument 0's voices, including voice 2, which was already released.
// Voice 1 belongs to instrument 1 and stays Held.
TEST_F(SynthMidi, HardNoteOffEndsOnlyTheInstrumentsSoundingVoices)
{
    synth.noteOn(0, NoteC_c(60, 100, 0), NoteC_c(60, 100, 0));
    synth.noteOn(1, NoteC_c(61, 100, 0), NoteC_c(61, 100, 0));
    synth.noteOn(0, NoteC_c(62, 100, 0), NoteC_c(62, 100, 0));
    synth.noteOff(0, NoteC_c(62, 0, 0));
    synth.take();
    synth.hardNoteOff(0);
    EXPECT_EQ(synth.take(), "ins0 vanish 0 60, ins0 vanish 2 62");
    EXPECT_EQ(synth.getPolyNoteTable()->getState(1), NoteState_t::Held);
}

// With Choke 1, the earlier voice fades before the new note starts. With Choke 2, the new voice
// starts first and the previous one fades afterwards. Voices are taken in order, 0, 1, 2.
TEST_F(SynthMidi, DrumChokeFadesBeforeOrAfterTheNote)
{
    SynGloIns_c* sgi = synth.getSynGloIns();
    synth.noteOn(0, NoteC_c(36, 100, 9), NoteC_c(36, 100, 9));
    synth.take();
    sgi->setParaVal(0, SynGloIns_c::Choke, 1); // itself, first
    synth.DrumNoteOn(0, NoteC_c(38, 100, 9), NoteC_c(38, 100, 9));
    EXPECT_EQ(synth.take(), "voice0 quickFadeOut, voice1 start ins0 38/100");
    sgi->setParaVal(1, SynGloIns_c::Choke, 2); // the previous one, after
    synth.DrumNoteOn(1, NoteC_c(40, 100, 9), NoteC_c(40, 100, 9));
    EXPECT_EQ(synth.take(), "voice2 start ins1 40/100, voice1 quickFadeOut");
}

} // namespace

#endif
