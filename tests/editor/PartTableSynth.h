#pragma once

// A plug-in object of the effect's sizes (111 host parameter entries) with
// one part of its own: the first entries are that part's parameters, in
// order, the others unset. It opens as products do, without audio.
#include "framework/EPAS.h"
#include "framework/Part.h"
#include "framework/PartGroup.h"
#include "framework/Synth.h"

class PartTableSynth : public Synth {
public:
    static constexpr int TableEntries = 111;

    // mapped: how many entries are the part's parameters.
    PartTableSynth(audioMasterCallback host, const char* product, Part_c& part, int mapped)
        : Synth(host,
            { .programs = 128,
                .tableEntries = TableEntries,
                .visibleEntries = 49,
                .voices = 1,
                .product = product,
                .uniqueIds = "QmV0",
                .version = "1.0.3" })
        , part(part)
        , mapped(mapped)
    {
    }
    // The idle timer reaches virtual operations on its own thread: each
    // class stops it before its part of the object goes.
    ~PartTableSynth() override { stopIdle(); }
    void stopIdle() { idleTimer.stopTimer(); }

    void open() override
    {
        if (opened)
            return;
        ++openingCounter;
        Synth::open();
        if (insTab != nullptr)
            insTab[0] = &instrument;
        registerFirstModul(nullptr, &part, 1, 1, RMG_Instrument, SaveMode_Always);
        opened = getFlagInitialized();
        if (opened) {
            EPASTable_c* t = getEPASTable();
            for (int i = 0; i < TableEntries; ++i) {
                if (i < mapped)
                    t->getEntry(i)->set(i, "-", false, 0, 0, &part, i, false, -1, nullptr);
                else
                    t->getEntry(i)->set(i, "-", false, -1, 0, nullptr, -1, false, -1, nullptr);
            }
        }
        openingCounter = 0;
    }
    void initECS() override { }
    void processReplacing(float**, float**, VstInt32) override { }

private:
    Part_c& part;
    int mapped;
    PartGroup_c instrument;
};
