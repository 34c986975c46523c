#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The host's audio files, as interleaved 32-bit float frames whatever their
// encoding. One body per platform, chosen by the build: libsndfile where it
// is (every format it reads), a small WAV reader and writer of our own on
// Windows, where there is no libsndfile for the cross build.
//
// Threads: one file is used by one thread.
struct AudioFileInfo {
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    // The file's encoding as the body knows it; a writer given it writes
    // the same, where it can.
    int encoding = 0;
};

class AudioReader {
public:
    AudioReader();
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    bool open(const std::string& path, AudioFileInfo& info, std::string& error);
    // Exactly `frames` frames, or false (the file ended early or broke).
    bool read(float* interleaved, int frames);

    struct State;

private:
    std::unique_ptr<State> state;
};

class AudioWriter {
public:
    // Writes 32-bit float WAV.
    static constexpr int kFloatWav = -1;

    AudioWriter();
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // `encoding` is a reader's, or kFloatWav; one the body cannot write
    // becomes 32-bit float WAV.
    bool open(const std::string& path, int rate, int channels, int encoding, std::string& error);
    bool write(const float* interleaved, int frames, std::string& error);
    // Completes the file; false when it could not be completed.
    bool finish(std::string& error);
    // Integer samples hold full scale at most: a sample beyond it (above 1
    // or below -1) is written as full scale, never wrapped round to the
    // other sign. How many were, so far; 0 for a float file.
    std::int64_t clipped() const { return clippedSamples; }

    struct State;

private:
    // Counts the samples of an integer file's block that lie beyond full
    // scale, as the writer is about to clip them.
    void countClipped(const float* samples, std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i) {
            clippedSamples += samples[i] > 1.0f || samples[i] < -1.0f;
        }
    }

    std::unique_ptr<State> state;
    std::int64_t clippedSamples = 0;
};
