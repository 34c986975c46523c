#pragma once

#include "../framework/FakePartHost.h"

#include "effect/StepSeq.h"
#include "framework/ParaSet.h"
#include "framework/Tempo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands in for the plug-in object under a step sequencer: records the step
// displays, file actions and audio commands, and answers the sync request
// with a value the test sets.
class FakeSeqHost : public FakePartHost, public StepSeqHost_i {
public:
    struct FileCall {
        Part_c* part;
        int set;
        int mode;
        std::string kind;
    };
    struct Cmd {
        int command;
        int a;
        int b;
    };

    void updateActiveStep(int slot, int step) override { steps.push_back({ slot, step }); }
    float getOtherSeqSync(int instrument, int resolution) override
    {
        syncAsks.push_back({ instrument, resolution });
        return otherSync;
    }
    void handlePartFileIO(Part_c* part, int set, int mode, const char* kind) override
    {
        fileCalls.push_back({ part, set, mode, kind });
    }
    bool holdCmdtoRT(int command, int a, int b, void*, void*, tHD_RemoveDouble) override
    {
        cmds.push_back({ command, a, b });
        return true;
    }
    int getTimeInfoFlags() override { return timeFlags; }

    float otherSync = 0.0f;
    int timeFlags = 0;
    std::vector<std::pair<int, int>> steps;
    std::vector<std::pair<int, int>> syncAsks;
    std::vector<FileCall> fileCalls;
    std::vector<Cmd> cmds;
};

// Stands in for the sequenced instrument: renderBSLC advances a frame clock,
// and every note and modulation value is stamped with the frame it came at.
class FakeSeqInstrument : public StepSeqInstrument_i {
public:
    struct NoteEvent {
        int frame;
        bool on;
        int note;
        int velocity;
        int incoming;
    };
    struct ModEvent {
        int frame;
        int slot;
        float v;
        bool modOnly;
    };

    void noteOnCore(NoteC_c n, NoteC_c incoming) override
    {
        notes.push_back({ frames, true, n.note, n.velocity, incoming.note });
    }
    void noteOffCore(NoteC_c n) override { notes.push_back({ frames, false, n.note, n.velocity, -1 }); }
    void renderBSLC(int n) override
    {
        pieces.push_back(n);
        frames += n;
    }
    void setArpModSource(int slot, float v, bool modOnly) override
    {
        mods.push_back({ frames, slot, v, modOnly });
    }
    bool holdStepText(bool wait) override
    {
        ++holds;
        waited += wait ? 1 : 0;
        return textFree;
    }
    void releaseStepText() override { --holds; }

    // The note-ons only.
    std::vector<NoteEvent> ons() const
    {
        std::vector<NoteEvent> r;
        for (const NoteEvent& e : notes)
            if (e.on)
                r.push_back(e);
        return r;
    }
    std::vector<int> onNotes() const
    {
        std::vector<int> r;
        for (const NoteEvent& e : ons())
            r.push_back(e.note);
        return r;
    }

    int frames = 0;
    bool textFree = true;
    int holds = 0; // holds taken or refused, less releases
    int waited = 0;
    std::vector<int> pieces;
    std::vector<NoteEvent> notes;
    std::vector<ModEvent> mods;
};

// A sequencer in a slot of a fake instrument, bound to a fake plug-in
// object, at 44,100 Hz and 120 beats per minute, for instrument 0.
struct SeqRig {
    StepSeq_c seq;
    FakeSeqHost host;
    FakeSeqInstrument ins;
    ParaSet_c* table = nullptr;

    explicit SeqRig(int stepMode = 100, int slot = 0, int maxLength = 32)
        : seq(stepMode)
    {
        host.registerPart(&seq);
        seq.setSynthPtr(&host);
        seq.create(slot, &ins, maxLength);
        seq.getParaSetPtr(&table, 1);
        seq.create(&host, nullptr);
        seq.setSampleRate(44100.0f);
        seq.prepProc(0, Note_c(60, 100), false);
        seq.cachePara(CacheReason_t::ParaChanged, 0, -1);
    }

    // A parameter write, taken by the clock as the next block would.
    void set(int column, int v)
    {
        seq.setParaVal(0, column, v);
        seq.renderBSL(0);
    }
    std::string text()
    {
        char buf[400];
        seq.getParaCharPtr(0, StepSeq_c::StepData, buf, sizeof buf);
        return buf;
    }
    // Steps with the given modes (value 60 each), the rest keeping 100.
    void setModes(const std::vector<int>& modes)
    {
        std::string t = text();
        for (size_t i = 0; i < modes.size(); ++i)
            t[3 + 2 * i] = static_cast<char>(modes[i] + 1);
        seq.setParaCharPtr(0, StepSeq_c::StepData, t.c_str());
    }
    void press(int note, int velocity = 100)
    {
        seq.noteOn(NoteC_c(note, velocity, 0), NoteC_c(note, velocity, 0));
    }
    void release(int note) { seq.noteOff(NoteC_c(note, 0, 0)); }
    // n frames through the clock in pieces of `block`.
    void run(int n, int block = 64)
    {
        for (int done = 0; done < n; done += block)
            seq.renderBSL(std::min(block, n - done));
    }
};
