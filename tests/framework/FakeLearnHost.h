#pragma once

#include "framework/LearnHost.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A part with one set of one stepped parameter (0..100), the kind a learned
// controller moves.
class KnobPart : public Part_c {
public:
    KnobPart()
    {
        createParaSet(&slot, 1, 1);
        rowToDefine()->createNum("Knob", "", 0.0f, 0, 100, 0, 50, 0);
        paraSet->spreadPara();
    }
    ParaSet_c* slot = nullptr;
};

// Stands in for the plug-in object: one instrument, a host parameter table in
// which every entry below `entries` is the knob, entry 51 the learn menu,
// a clock the test sets, and a record of what was written, sent and asked.
// Callable from two threads at once.
class FakeLearnHost : public LearnHost_i {
public:
    struct Write {
        int entry;
        int instrument;
        float v;
        bool negative;
    };
    struct Sent {
        int channel;
        int controller;
        int value;
        bool operator==(const Sent&) const = default;
    };

    int learnInstrumentCount() override { return instruments; }
    bool learnExcluded(int entry) override { return entry == 51 || entry == excludedToo; }
    int learnMilliseconds() override { return now.load(); }
    bool learnResolve(int entry, Part_c** part, int* parameter, int* instrument) override
    {
        if (entry < 0 || entry >= entries)
            return false;
        *part = &knob;
        *parameter = 0;
        *instrument = 0;
        return true;
    }
    float learnValue(int /*entry*/) override
    {
        std::lock_guard<std::mutex> g(mutex);
        return value;
    }
    void learnWrite(int entry, Part_c* /*part*/, int instrument, int /*parameter*/, float v, bool negative) override
    {
        std::lock_guard<std::mutex> g(mutex);
        writes.push_back({ entry, instrument, v, negative });
        value = v;
    }
    bool learnSends() override { return sends.load(); }
    void learnSend(int channel, int controller, int value_) override
    {
        std::lock_guard<std::mutex> g(mutex);
        sent.push_back({ channel, controller, value_ });
    }
    bool learnAskUser(const char* title, const char* /*question*/) override
    {
        std::lock_guard<std::mutex> g(mutex);
        asked.push_back(title);
        return answer.load();
    }
    void learnFileIO(Part_c* part, int instrument, int mode, const char* kind) override
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            fileCalls.push_back(std::to_string(mode) + ":" + kind);
        }
        // A load reads the file's chunk into the set and reports a whole-set change.
        if (mode == 0 && !fileChunk.empty() && part->getParaSet() != nullptr) {
            part->getParaSet()->setChunk(fileChunk.data(), static_cast<int>(fileChunk.size()), instrument);
            part->postprocessParaChange(instrument, -1);
        }
    }

    int instruments = 1;
    int entries = 111;
    int excludedToo = -1;
    std::atomic<int> now { 1000 };
    std::atomic<bool> sends { true };
    std::atomic<bool> answer { true };
    std::vector<uint8_t> fileChunk;

    std::mutex mutex;
    float value = 0.5f;
    std::vector<Write> writes;
    std::vector<Sent> sent;
    std::vector<std::string> asked;
    std::vector<std::string> fileCalls;
    KnobPart knob;
};
