#pragma once

// A sound file read whole as floats, for the export checks; what went wrong
// is told on the standard error stream under the tool's name.
#include <sndfile.h>

#include <cstdio>
#include <vector>

struct Audio {
    SF_INFO info {};
    std::vector<float> samples; // interleaved
};

inline bool readFloats(const char* tool, const char* path, Audio& audio)
{
    SNDFILE* file = sf_open(path, SFM_READ, &audio.info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", tool, path, sf_strerror(nullptr));
        return false;
    }
    audio.samples.resize(static_cast<size_t>(audio.info.frames) * static_cast<size_t>(audio.info.channels));
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    if (read != audio.info.frames) {
        std::fprintf(stderr, "%s: %s: read %lld of %lld frames\n", tool, path, static_cast<long long>(read),
            static_cast<long long>(audio.info.frames));
        return false;
    }
    return true;
}
