// Compares a host's export of a session through the test product with the
// signal the session's track holds:
//
//   export-check PROCESSED.wav GAIN_LEFT GAIN_RIGHT LEFT.wav RIGHT.wav
//
// LEFT.wav and RIGHT.wav are the track's recorded mono takes, which the
// session plays from its start. Every sample of channel c of PROCESSED must
// equal GAIN_c times the take's sample in float arithmetic, bit for bit: the
// product's path is one multiplication per sample and the host adds nothing
// at unity gain. The takes must carry a signal over most of their length, so
// that an export of silence (or a one-sample blip) cannot pass. A host that
// lost the plug-in exports the takes unchanged; with gains other than one
// that fails here too.
//
// Exit 0 when the files agree, 1 when they do not, 2 on bad use or an
// unreadable file.

#include "AudioFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool parseGain(const char* text, float& gain)
{
    char* end = nullptr;
    errno = 0;
    gain = std::strtof(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(gain);
}

} // namespace

int main(int argc, char** argv)
{
    float gains[2];
    if (argc != 6 || !parseGain(argv[2], gains[0]) || !parseGain(argv[3], gains[1])) {
        std::fprintf(stderr, "usage: export-check PROCESSED.wav GAIN_LEFT GAIN_RIGHT LEFT.wav RIGHT.wav\n");
        return 2;
    }
    Audio processed;
    Audio takes[2];
    if (!readFloats("export-check", argv[1], processed) || !readFloats("export-check", argv[4], takes[0])
        || !readFloats("export-check", argv[5], takes[1])) {
        return 2;
    }
    if (processed.info.channels != 2) {
        std::fprintf(stderr, "export-check: %s has %d channels, not 2\n", argv[1], processed.info.channels);
        return 1;
    }
    const sf_count_t frames = processed.info.frames;
    for (int c = 0; c < 2; ++c) {
        const Audio& take = takes[c];
        if (take.info.channels != 1 || take.info.samplerate != processed.info.samplerate
            || take.info.frames != frames) {
            std::fprintf(stderr,
                "export-check: %s: %d channels, %lld frames at %d Hz; the export has %lld frames at %d Hz\n",
                argv[4 + c], take.info.channels, static_cast<long long>(take.info.frames),
                take.info.samplerate, static_cast<long long>(frames), processed.info.samplerate);
            return 1;
        }
        sf_count_t sounding = 0;
        float peak = 0.0f;
        for (const float v : take.samples) {
            sounding += v != 0.0f ? 1 : 0;
            peak = std::fmax(peak, std::fabs(v));
        }
        if (frames < take.info.samplerate || peak < 0.01f || sounding < frames * 9 / 10) {
            std::fprintf(stderr,
                "export-check: %s carries no test signal (%lld frames, %lld non-zero, peak %g)\n",
                argv[4 + c], static_cast<long long>(frames), static_cast<long long>(sounding),
                static_cast<double>(peak));
            return 1;
        }
    }

    sf_count_t mismatches = 0;
    double largest = 0.0;
    for (sf_count_t n = 0; n < frames; ++n) {
        for (int c = 0; c < 2; ++c) {
            const float wanted = gains[c] * takes[c].samples[static_cast<size_t>(n)];
            const float got = processed.samples[static_cast<size_t>(2 * n + c)];
            if (got != wanted) {
                if (mismatches == 0) {
                    std::fprintf(stderr,
                        "export-check: first difference at frame %lld channel %d: %.9g, not %.9g\n",
                        static_cast<long long>(n), c, static_cast<double>(got), static_cast<double>(wanted));
                }
                ++mismatches;
                largest
                    = std::fmax(largest, std::fabs(static_cast<double>(got) - static_cast<double>(wanted)));
            }
        }
    }
    if (mismatches != 0) {
        std::fprintf(stderr, "export-check: %lld of %lld samples differ, by up to %g\n",
            static_cast<long long>(mismatches), static_cast<long long>(2 * frames), largest);
        return 1;
    }
    std::printf("export-check: %lld frames match gains %g and %g exactly\n", static_cast<long long>(frames),
        static_cast<double>(gains[0]), static_cast<double>(gains[1]));
    return 0;
}
