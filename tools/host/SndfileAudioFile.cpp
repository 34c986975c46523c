/*
 * Reads and writes audio files through libsndfile behind the AudioReader and AudioWriter
 * interfaces. Each keeps its SNDFILE in a State that is made only on a successful open, so a null
 * state marks an object that is not open. The State's destructor closes any file it still holds.
 */
#include "tools/host/AudioFile.h"

#include <sndfile.h>

struct AudioReader::State {
    SNDFILE* file = nullptr;
    ~State()
    {
        if (file != nullptr) {
            sf_close(file);
        }
    }
};

AudioReader::AudioReader() = default;
AudioReader::~AudioReader() = default;

bool AudioReader::open(const std::string& path, AudioFileInfo& info, std::string& error)
{
    SF_INFO sf {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sf);
    if (file == nullptr) {
        // With a null handle, sf_strerror gives the error of the failed open.
        error = sf_strerror(nullptr);
        return false;
    }
    state = std::make_unique<State>();
    state->file = file;
    info.rate = sf.samplerate;
    info.channels = sf.channels;
    info.frames = static_cast<std::int64_t>(sf.frames);
    info.encoding = sf.format;
    return true;
}

bool AudioReader::read(float* interleaved, int frames)
{
    // A short read, as at the end of the file, counts as failure.
    return state != nullptr && sf_readf_float(state->file, interleaved, frames) == frames;
}

struct AudioWriter::State {
    SNDFILE* file = nullptr;
    int channels = 0;
    bool integer = false;
    ~State()
    {
        if (file != nullptr) {
            sf_close(file);
        }
    }
};

AudioWriter::AudioWriter() = default;
AudioWriter::~AudioWriter() = default;

bool AudioWriter::open(const std::string& path, int rate, int channels, int encoding, std::string& error)
{
    SF_INFO sf {};
    sf.samplerate = rate;
    sf.channels = channels;
    // Other encodings are libsndfile format words passed through as given; a combination
    // libsndfile rejects falls back to float WAV.
    sf.format = encoding == kFloatWav ? (SF_FORMAT_WAV | SF_FORMAT_FLOAT) : encoding;
    if (!sf_format_check(&sf)) {
        sf.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &sf);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    state = std::make_unique<State>();
    state->file = file;
    state->channels = channels;
    // Without it libsndfile wraps a float beyond full scale round to the
    // other end of the integer range.
    const int subtype = sf.format & SF_FORMAT_SUBMASK;
    // Only integer subtypes can clip, so only they have their samples passed to countClipped in
    // write.
    state->integer = subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16
        || subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32;
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool AudioWriter::write(const float* interleaved, int frames, std::string& error)
{
    if (state != nullptr && state->integer) {
        countClipped(interleaved, static_cast<std::int64_t>(frames) * state->channels);
    }
    if (state == nullptr || sf_writef_float(state->file, interleaved, frames) != frames) {
        error = state != nullptr ? sf_strerror(state->file) : "not open";
        return false;
    }
    return true;
}

bool AudioWriter::finish(std::string& error)
{
    if (state == nullptr) {
        error = "not open";
        return false;
    }
    // The file is taken out of State first, so the destructor does not close it again and the
    // result of sf_close can be checked.
    SNDFILE* file = state->file;
    state->file = nullptr;
    state.reset();
    if (sf_close(file) != 0) {
        error = "cannot finish the file";
        return false;
    }
    return true;
}
