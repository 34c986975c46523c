#pragma once

// The effect object as a host holds it: made with the host's callback,
// opened at a rate and a block size and driven through its record; switched
// off and closed (so deleted) at the end.
#include "effect/Vek.h"
#include "platform/vst2/VstRecords.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct VekEffect {
    // Two channels of samples, left and right.
    struct Channels {
        std::vector<float> ch[2];
    };

    Vek_c* vek;
    AEffect* e;

    VekEffect(audioMasterCallback host, float rate, int blockSize)
        : vek(new Vek_c(host))
        , e(vek->getAeffect())
    {
        call(effOpen);
        call(effSetSampleRate, 0, 0, nullptr, rate);
        call(effSetBlockSize, 0, blockSize);
    }
    ~VekEffect()
    {
        call(effMainsChanged, 0, 0);
        call(effClose);
    }
    VekEffect(const VekEffect&) = delete;
    VekEffect& operator=(const VekEffect&) = delete;

    VstIntPtr call(
        VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    // A program change as a host makes it on its audio thread between two
    // blocks: the request, then the idle calls that make it. Whether the
    // program is the current one after them.
    bool setProgram(int index)
    {
        call(effSetProgram, 0, index);
        for (int tries = 0; tries < 100 && call(effGetProgram) != index; ++tries)
            call(effIdle);
        return call(effGetProgram) == index;
    }
    // The input through the effect in host blocks of `block` frames; the
    // output (a sample left at 9 was never written).
    Channels play(const Channels& in, int block)
    {
        const int frames = static_cast<int>(in.ch[0].size());
        Channels out { { std::vector<float>(in.ch[0].size(), 9.0f), std::vector<float>(in.ch[1].size(), 9.0f) } };
        for (int at = 0; at < frames; at += block) {
            const int n = std::min(block, frames - at);
            float* ins[2]
                = { const_cast<float*>(in.ch[0].data()) + at, const_cast<float*>(in.ch[1].data()) + at };
            float* outs[2] = { out.ch[0].data() + at, out.ch[1].data() + at };
            e->processReplacing(e, ins, outs, n);
        }
        return out;
    }
    // The programs' names in the host's order, up to the first without one.
    std::vector<std::string> programNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < e->numPrograms; ++i) {
            char name[kVstMaxProgNameLen + 1] = {};
            if (call(effGetProgramNameIndexed, i, 0, name) == 0 || std::string(name) == "unknown")
                break;
            names.emplace_back(name);
        }
        return names;
    }
    // The current program as a host's program chunk; empty without one.
    std::vector<uint8_t> program() { return chunk(1); }
    // The whole state as a host's bank chunk, as it stores it in a project;
    // empty without one.
    std::vector<uint8_t> bank() { return chunk(0); }

private:
    std::vector<uint8_t> chunk(VstInt32 isPreset)
    {
        void* data = nullptr;
        const VstIntPtr n = call(effGetChunk, isPreset, 0, &data);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return n > 0 && bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + n) : std::vector<uint8_t>();
    }
};
