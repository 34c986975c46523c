#pragma once

#include "framework/InBuffer2.h"

// The stereo buffers one sub-block of a module's render works with, taken
// in the order the module asks for them and given back when the guard goes
// (or at release): every write it took is closed then, so a render that
// stops halfway, because a later buffer could not be had, leaves no write
// open. A missing buffer takes nothing. Reads need no closing.
//
// Threads: the audio thread only, as the buffers are.
class RenderBuffers_c {
public:
    static constexpr int MaxWrites = 4;

    RenderBuffers_c() = default;
    ~RenderBuffers_c() { release(); }
    RenderBuffers_c(const RenderBuffers_c&) = delete;
    RenderBuffers_c& operator=(const RenderBuffers_c&) = delete;

    bool write(InBuffer2_c* buffer, float** left, float** right)
    {
        if (buffer == nullptr || writeCount == MaxWrites || !buffer->wantWriteStereo(left, right))
            return false;
        writes[writeCount++] = buffer;
        return true;
    }
    bool read(InBuffer2_c* buffer, float** left, float** right)
    {
        return buffer != nullptr && buffer->wantReadStereo(left, right);
    }
    // Closes the writes taken, in the order they were taken.
    void release()
    {
        for (int i = 0; i < writeCount; ++i)
            writes[i]->doneWriteStereo();
        writeCount = 0;
    }

private:
    InBuffer2_c* writes[MaxWrites] = {};
    int writeCount = 0;
};
