/*
 * A Part_c test double that appends each call the framework makes on it to a shared string log as
 * name:call, then forwards the call to the base so the part still behaves as usual; initBuffer and
 * cachePara are only logged. Parts built over one vector interleave their entries, so a test can
 * check the order in which the framework reached each part. The log is not owned and may be null,
 * which turns recording off.
 */
#pragma once

#include "framework/Part.h"

#include <string>
#include <vector>

// A part that writes every call the framework makes on it into a shared log
// as "<name>:<call>", so tests can see who received what, in what order.
class RecordingPart : public Part_c {
public:
    RecordingPart(std::string name_, std::vector<std::string>* log_, int chunkId_ = 0)
        : name(std::move(name_))
        , log(log_)
        , chunkId(chunkId_)
    {
    }

    using Part_c::NoteOff;
    using Part_c::prepProc;
    using Part_c::resetPara;

    void setSampleRate(float sr) override
    {
        note("setSampleRate");
        Part_c::setSampleRate(sr);
    }
    void suspend() override
    {
        note("suspend");
        Part_c::suspend();
    }
    void resume() override
    {
        note("resume");
        Part_c::resume();
    }
    void resetPara() override
    {
        note("resetPara");
        Part_c::resetPara();
    }
    void postprocessParaChange(int set, int column) override
    {
        // Set and column go into the entry, e.g. set 1, column 4 logs name:postprocess(1,4).
        note("postprocess(" + std::to_string(set) + "," + std::to_string(column) + ")");
        Part_c::postprocessParaChange(set, column);
    }
    void prepProc(int idx, Note_c n, bool first, bool second) override
    {
        note("prepProc");
        Part_c::prepProc(idx, n, first, second);
    }
    void NoteOff(int idx, Note_c n) override
    {
        note("NoteOff");
        Part_c::NoteOff(idx, n);
    }
    void quickFadeOut() override
    {
        note("quickFadeOut");
        Part_c::quickFadeOut();
    }
    void initBuffer() override { note("initBuffer"); }
    // The reason is logged as its integer, e.g. cache(2,0,3); the base cachePara is not called.
    void cachePara(CacheReason_t reason, int set, int column) override
    {
        note("cache(" + std::to_string(static_cast<int>(reason)) + "," + std::to_string(set) + ","
            + std::to_string(column) + ")");
    }
    int getChunkId() override { return chunkId; }

    // Exposes the bits tests set up directly.
    void markReady() { ready = true; }
    void fixOutBufs(InBuffer2_c* b, InBuffer2_c* r) { setOutBufFixed(b, r); }

    std::string name;

private:
    void note(const std::string& call)
    {
        if (log != nullptr)
            log->push_back(name + ":" + call);
    }

    std::vector<std::string>* log;
    int chunkId;
};
