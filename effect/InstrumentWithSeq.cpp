#include "effect/InstrumentWithSeq.h"

#include "framework/PartHost.h"
#include "platform/vst2/VstRecords.h"

#include <algorithm>

InstrumentWithSeq_c::InstrumentWithSeq_c(int outputs)
    : Instrument_c(outputs, false)
{
    // The sequencers keep time even while no note sounds.
    setFlagAlwaysRender(true);
}

InstrumentWithSeq_c::~InstrumentWithSeq_c()
{
    for (StepSeq_c*& s : seqs) {
        delete s;
        s = nullptr;
    }
}

void InstrumentWithSeq_c::create()
{
    for (int i = 0; i < Slots; ++i)
        if (seqs[i] != nullptr)
            seqs[i]->create(i, this, SeqMaxLength);
}

void InstrumentWithSeq_c::create(InstrumentHost_i* h, int index_, int maxVoices, bool drumMode_)
{
    Instrument_c::create(h, index_, maxVoices, drumMode_);
    if (h == nullptr)
        return;
    seqHost = dynamic_cast<StepSeqHost_i*>(h);
    PartHost_i* plugin = dynamic_cast<PartHost_i*>(h);
    const Note_c n(60, 100);
    for (StepSeq_c* s : seqs) {
        if (s == nullptr)
            continue;
        s->setSynthPtr(plugin);
        s->prepProc(index_, n, false);
    }
    chordMem.Part_c::prepProc(index_, n, false);
}

void InstrumentWithSeq_c::suspend()
{
    for (StepSeq_c* s : seqs)
        if (s != nullptr)
            s->suspend();
    Part_c::suspend();
}

void InstrumentWithSeq_c::ReceiveMIDI(bool on)
{
    // The block holds the event queue while it runs the sequencers: held
    // here, they are reset between blocks.
    if (!on && eventLock.getPermission()) {
        for (StepSeq_c* s : seqs)
            if (s != nullptr)
                s->fullReset(true);
        eventLock.releasePermission();
    }
    Instrument_c::ReceiveMIDI(on);
}

double InstrumentWithSeq_c::getStepSeqSync(bool previous, int resolution)
{
    for (StepSeq_c* s : seqs)
        if (s != nullptr)
            return s->getSync(previous, resolution);
    return 0.0;
}

void InstrumentWithSeq_c::noteVanishes(int voice, int note)
{
    Instrument_c::noteVanishes(voice, note);
    for (StepSeq_c* s : seqs)
        if (s != nullptr)
            s->noteVanishes(note);
}

void InstrumentWithSeq_c::unsustainNotes(int /*channel*/)
{
    if (!sustainList)
        return;
    // Every channel's: the sequencers hold the notes, not the voices.
    for (int i = 0; i < sustainCount; ++i) {
        bool first = true;
        NoteC_c off;
        while (chordMem.getNextOffNote(&first, sustainList[i], &off))
            for (StepSeq_c* s : seqs)
                if (s != nullptr)
                    s->noteOff(off);
    }
    sustainCount = 0;
}

void InstrumentWithSeq_c::AllNotesOff(int channel)
{
    for (StepSeq_c* s : seqs)
        if (s != nullptr)
            s->AllNotesOff();
    Instrument_c::AllNotesOff(channel);
}

void InstrumentWithSeq_c::next16th()
{
    stairValue += stairStep;
    if (stairValue > 0.9975f) {
        stairStep = -stairStep;
        stairValue = 1.0f;
    }
    if (stairValue < -0.9975f) {
        stairStep = -stairStep;
        stairValue = -1.0f;
    }
}

void InstrumentWithSeq_c::setStairGenSteps(int n)
{
    if (n <= 1)
        return;
    stairStep = 2.0f / static_cast<float>(n - 1);
    float v = -1.0f;
    for (int i = 0; i < n && v + stairStep < 0.0f; ++i)
        v += stairStep;
    stairValue = v;
}

void InstrumentWithSeq_c::renderBSL(int n)
{
    // A load stops the internal note under the program lock: the clocks
    // stand still meanwhile, as the rendering does (renderBSLC skips the
    // sub-block when it finds the lock busy), and the load resynchronises
    // them.
    if (!programLock.getPermissionNow()) {
        renderBSLC(n);
        return;
    }
    // The first sequencer renders the sound; the others only keep time and
    // modulate it. Their steps start before the frames they modulate are
    // rendered, and the stretches end where their steps do.
    while (n > 0) {
        int m = n;
        for (int i = 1; i < Slots; ++i)
            if (seqs[i] != nullptr)
                m = std::min(m, seqs[i]->startStep());
        for (StepSeq_c* s : seqs)
            if (s != nullptr)
                s->renderBSL(m);
        n -= m;
    }
    programLock.releasePermission();
}

void InstrumentWithSeq_c::setArpModSource(int slot, float v, bool /*modOnly*/)
{
    if (slot >= 0 && slot < Slots)
        arpModSource[slot] = v;
}

void InstrumentWithSeq_c::noteOn(NoteC_c n)
{
    if (host == nullptr)
        return;
    const bool playing = SyncModInt() != 0;
    const int flags = seqHost != nullptr ? seqHost->getTimeInfoFlags() : 0;
    if (flags & kVstTempoValid)
        for (StepSeq_c* s : seqs)
            if (s != nullptr)
                s->notifyBPMChange();
    if (playing && (flags & kVstPpqPosValid)) {
        int barFrames = 0, pos = 0, numerator = 4, denominator = 4, bar = 0;
        getPosInBar(&barFrames, &pos, &numerator, &denominator, &bar);
        for (StepSeq_c* s : seqs)
            if (s != nullptr)
                s->offerSync(barFrames, pos, bar);
        offerSync(barFrames, pos, bar);
    }
    if (chordMem.getOpMode() == ChordMem_c::ModeLearn)
        chordMem.rememberNote(n);
    bool first = true;
    NoteC_c out;
    while (chordMem.getNextOnNote(&first, n, &out))
        for (StepSeq_c* s : seqs)
            if (s != nullptr)
                s->noteOn(out, n);
}

void InstrumentWithSeq_c::noteOff(NoteC_c n)
{
    if (getFlagSustain(n.channel) && sustainNote(n))
        return;
    releaseNote(n);
}

void InstrumentWithSeq_c::releaseNote(NoteC_c n)
{
    bool first = true;
    NoteC_c off;
    while (chordMem.getNextOffNote(&first, n, &off))
        for (StepSeq_c* s : seqs)
            if (s != nullptr)
                s->noteOff(off);
}
