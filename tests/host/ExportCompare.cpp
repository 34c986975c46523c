// Compares two exports of a session through the effect with each other and
// with the signal the session's track holds:
//
//   export-compare FIRST.wav SECOND.wav LEFT.wav RIGHT.wav
//
// FIRST is the export of the session as made, SECOND the export after the
// session was loaded and saved again. The effect restored from the session
// must sound as it did: SECOND equals FIRST bit for bit. The effect must be
// heard: the export differs from the recorded takes (LEFT.wav and RIGHT.wav,
// mono, played from the session's start) by at least a tenth of their
// level, and it carries sound, finite, over most of its length.
//
// Exit 0 when all holds, 1 when not, 2 on bad use or an unreadable file.

#include "AudioFile.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: export-compare FIRST.wav SECOND.wav LEFT.wav RIGHT.wav\n");
        return 2;
    }
    Audio first, second, takes[2];
    if (!readFloats("export-compare", argv[1], first) || !readFloats("export-compare", argv[2], second)
        || !readFloats("export-compare", argv[3], takes[0])
        || !readFloats("export-compare", argv[4], takes[1]))
        return 2;
    const sf_count_t frames = first.info.frames;
    if (first.info.channels != 2 || second.info.channels != 2 || second.info.frames != frames) {
        std::fprintf(stderr, "export-compare: the exports are not two stereo files of one length\n");
        return 1;
    }
    for (const Audio& take : takes) {
        if (take.info.channels != 1 || take.info.frames != frames
            || take.info.samplerate != first.info.samplerate) {
            std::fprintf(
                stderr, "export-compare: a take is not a mono file of the export's length and rate\n");
            return 1;
        }
    }
    sf_count_t mismatches = 0, sounding = 0;
    double difference = 0.0, level = 0.0;
    for (sf_count_t n = 0; n < frames; ++n) {
        for (int c = 0; c < 2; ++c) {
            const size_t i = static_cast<size_t>(2 * n + c);
            const float a = first.samples[i];
            if (!std::isfinite(a)) {
                std::fprintf(stderr, "export-compare: frame %lld channel %d is not finite\n",
                    static_cast<long long>(n), c);
                return 1;
            }
            if (a != second.samples[i]) {
                if (mismatches == 0)
                    std::fprintf(stderr,
                        "export-compare: first difference at frame %lld channel %d: %.9g, not %.9g\n",
                        static_cast<long long>(n), c, static_cast<double>(second.samples[i]),
                        static_cast<double>(a));
                ++mismatches;
            }
            const double take = takes[c].samples[static_cast<size_t>(n)];
            difference += (a - take) * (a - take);
            level += take * take;
            sounding += std::fabs(a) > 1e-4f ? 1 : 0;
        }
    }
    if (mismatches != 0) {
        std::fprintf(stderr,
            "export-compare: %lld of %lld samples of the second export differ from the first\n",
            static_cast<long long>(mismatches), static_cast<long long>(2 * frames));
        return 1;
    }
    // A quarter of the samples: the effect answers silence at the take's
    // start with its latency and its modules' fade-ins, and how much of that
    // lands in the export varies with where Ardour's recording begins.
    if (level <= 0.0 || sounding < frames / 2) {
        std::fprintf(stderr, "export-compare: the export carries too little sound (%lld sounding samples)\n",
            static_cast<long long>(sounding));
        return 1;
    }
    const double ratio = std::sqrt(difference / level);
    if (ratio < 0.1) {
        std::fprintf(stderr,
            "export-compare: the export is the takes nearly unchanged (%.4f of their level)\n", ratio);
        return 1;
    }
    std::printf("export-compare: both exports agree over %lld frames; they differ from the takes by %.2f of "
                "their level\n",
        static_cast<long long>(frames), ratio);
    return 0;
}
