// WAV files of our own: integer PCM of 8, 16, 24 or 32 bits and IEEE float
// of 32 or 64 bits, plain or in the extensible header. Enough for a host
// that renders test files; other formats are refused with their reason.
#include "tools/host/AudioFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// These are the WAV format tags: integer PCM, IEEE float, and the extensible header, whose real
// tag sits in its sub-format.
constexpr int kPcm = 1;
constexpr int kFloat = 3;
constexpr int kExtensible = 0xFFFE;

// The encoding word: the format tag above the bits per sample.
constexpr int encodingOf(int tag, int bits)
{
    // For example, 16-bit PCM gives 1 << 8 | 16 = 272 and 32-bit float gives 3 << 8 | 32 = 800;
    // AudioWriter::open splits the word back with >> 8 and & 0xFF.
    return tag << 8 | bits;
}

bool supported(int tag, int bits)
{
    return (tag == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        || (tag == kFloat && (bits == 32 || bits == 64));
}

std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

unsigned le16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

void put32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

void put16(unsigned char* p, unsigned value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

} // namespace

struct AudioReader::State {
    std::FILE* file = nullptr;
    int tag = 0, bits = 0, channels = 0;
    std::int64_t framesLeft = 0;
    std::vector<unsigned char> bytes;
    ~State()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

AudioReader::AudioReader() = default;
AudioReader::~AudioReader() = default;

bool AudioReader::open(const std::string& path, AudioFileInfo& info, std::string& error)
{
    auto s = std::make_unique<State>();
    s->file = std::fopen(path.c_str(), "rb");
    if (s->file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    unsigned char riff[12];
    // The RIFF size word in bytes 4 to 7 is not checked; chunks are read until data is found.
    if (std::fread(riff, 1, 12, s->file) != 12 || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return false;
    }
    bool haveFormat = false;
    int rate = 0;
    // Chunks are walked in file order: fmt must come before data, and any other chunk is skipped.
    for (;;) {
        unsigned char header[8];
        if (std::fread(header, 1, 8, s->file) != 8) {
            error = haveFormat ? "the file has no audio data" : "the file has no format";
            return false;
        }
        const std::uint32_t size = le32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            unsigned char format[40] = {};
            // fmt must hold the 16 basic bytes and fit the 40-byte buffer, which has room for the
            // extensible form.
            if (size < 16 || size > sizeof(format) || std::fread(format, 1, size, s->file) != size) {
                error = "the format is broken";
                return false;
            }
            s->tag = static_cast<int>(le16(format));
            s->channels = static_cast<int>(le16(format + 2));
            rate = static_cast<int>(le32(format + 4));
            s->bits = static_cast<int>(le16(format + 14));
            // An extensible header of at least 26 bytes carries the real tag at offset 24, so
            // extensible PCM reads as PCM.
            if (s->tag == kExtensible && size >= 26) {
                s->tag = static_cast<int>(le16(format + 24)); // the sub-format's first word
            }
            const unsigned blockAlign = le16(format + 12);
            if (!supported(s->tag, s->bits) || s->channels < 1 || s->channels > 256 || rate < 1
                || blockAlign != static_cast<unsigned>(s->channels * s->bits / 8)) {
                error = "an encoding this host cannot read (it reads PCM of 8 to 32 bits and float)";
                return false;
            }
            haveFormat = true;
            // Chunks are padded to an even size, so a fmt of 17 bytes is followed by one pad byte.
            if (size % 2 != 0) {
                std::fseek(s->file, 1, SEEK_CUR);
            }
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the audio data comes before its format";
                return false;
            }
            // A size word larger than the file (or a stream's 0xFFFFFFFF)
            // counts as far as the file goes.
            const long here = std::ftell(s->file);
            std::fseek(s->file, 0, SEEK_END);
            const long end = std::ftell(s->file);
            std::fseek(s->file, here, SEEK_SET);
            // For example, a size word of 0xFFFFFFFF with 1000 bytes left in the file gives 1000
            // bytes, which in 16-bit stereo are 250 frames.
            const std::int64_t available = std::min<std::int64_t>(size, std::max<long>(end - here, 0));
            s->framesLeft = available / (s->channels * s->bits / 8);
            break;
        } else if (std::fseek(s->file, static_cast<long>(size + size % 2), SEEK_CUR) != 0) {
            error = "the file is broken";
            return false;
        }
    }
    info.rate = rate;
    info.channels = s->channels;
    info.frames = s->framesLeft;
    info.encoding = encodingOf(s->tag, s->bits);
    // State is kept only on success; on every earlier return, s and its open file are dropped.
    state = std::move(s);
    return true;
}

bool AudioReader::read(float* interleaved, int frames)
{
    // Reading past the frames left fails without touching the file, as does a negative count.
    if (state == nullptr || frames < 0 || frames > state->framesLeft) {
        return false;
    }
    State& s = *state;
    const std::size_t width = static_cast<std::size_t>(s.bits / 8);
    const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(s.channels);
    // The raw bytes go into a buffer kept in State and reused from call to call.
    s.bytes.resize(samples * width);
    if (std::fread(s.bytes.data(), 1, s.bytes.size(), s.file) != s.bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < samples; ++i) {
        const unsigned char* p = &s.bytes[i * width];
        float value = 0.0f;
        if (s.tag == kFloat && s.bits == 32) {
            std::uint32_t word = le32(p);
            std::memcpy(&value, &word, 4);
        } else if (s.tag == kFloat) {
            const std::uint64_t word = le32(p) | std::uint64_t(le32(p + 4)) << 32;
            double wide = 0.0;
            std::memcpy(&wide, &word, 8);
            value = static_cast<float>(wide);
        } else if (s.bits == 8) {
            // 8-bit PCM is unsigned with its middle at 128: 0 gives -1 and 255 gives 127/128.
            value = static_cast<float>(int(p[0]) - 128) / 128.0f;
        } else {
            // Sign-extended from the top byte, then scaled to -1..1.
            std::int32_t word = 0;
            for (std::size_t b = 0; b < width; ++b) {
                // Each sample lands in the top bytes of a 32-bit word. For 24 bits, bytes 0, 1 and
                // 2 shift by 8, 16 and 24, so the top byte carries the sign, and 0x7FFFFF reads as
                // 0x7FFFFF00 / 2^31, just under 1.
                word |= static_cast<std::int32_t>(std::uint32_t(p[b]) << (8 * (4 - width + b)));
            }
            value = static_cast<float>(static_cast<double>(word) / 2147483648.0);
        }
        interleaved[i] = value;
    }
    s.framesLeft -= frames;
    return true;
}

struct AudioWriter::State {
    std::FILE* file = nullptr;
    // 32-bit float is the default, and it is kept when the encoding asked for is kFloatWav or is
    // not supported.
    int tag = kFloat, bits = 32, channels = 0;
    std::uint32_t dataBytes = 0;
    std::uint32_t headerBytes = 0;
    std::vector<unsigned char> bytes;
    ~State()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

AudioWriter::AudioWriter() = default;
AudioWriter::~AudioWriter() = default;

bool AudioWriter::open(const std::string& path, int rate, int channels, int encoding, std::string& error)
{
    auto s = std::make_unique<State>();
    // The encoding word splits into tag and bits the same way encodingOf built it.
    if (encoding != kFloatWav && supported(encoding >> 8, encoding & 0xFF)) {
        s->tag = encoding >> 8;
        s->bits = encoding & 0xFF;
    }
    s->channels = channels;
    s->file = std::fopen(path.c_str(), "wb");
    if (s->file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // Float data carries the extended format size and a sample count chunk,
    // as the format's description asks; the sizes are filled in at the end.
    const bool isFloat = s->tag == kFloat;
    // 58 bytes fit the largest header, the float one: 12 for RIFF, 8 + 18 for fmt, 12 for fact and
    // 8 for the head of data; PCM uses 12 + 24 + 8 = 44.
    unsigned char header[58] = {};
    // The float fmt is 18 bytes long, and its last two bytes, the extension size, stay 0 from the
    // zeroed buffer.
    const std::uint32_t formatSize = isFloat ? 18 : 16;
    const unsigned blockAlign = static_cast<unsigned>(channels * s->bits / 8);
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, formatSize);
    put16(header + 20, static_cast<unsigned>(s->tag));
    put16(header + 22, static_cast<unsigned>(channels));
    put32(header + 24, static_cast<std::uint32_t>(rate));
    put32(header + 28, static_cast<std::uint32_t>(rate) * blockAlign);
    put16(header + 32, blockAlign);
    put16(header + 34, static_cast<unsigned>(s->bits));
    // at points just past fmt: 36 for PCM, or 38 for float, where the fact chunk goes and moves
    // the head of data to 50.
    std::size_t at = 20 + formatSize;
    if (isFloat) {
        std::memcpy(header + at, "fact", 4);
        put32(header + at + 4, 4);
        at += 12;
    }
    std::memcpy(header + at, "data", 4);
    // headerBytes is 44 for PCM and 58 for float; the size words left at 0 here are written by
    // finish.
    s->headerBytes = static_cast<std::uint32_t>(at + 8);
    if (std::fwrite(header, 1, s->headerBytes, s->file) != s->headerBytes) {
        error = std::strerror(errno);
        return false;
    }
    state = std::move(s);
    return true;
}

bool AudioWriter::write(const float* interleaved, int frames, std::string& error)
{
    if (state == nullptr || frames < 0) {
        error = "not open";
        return false;
    }
    State& s = *state;
    const std::size_t width = static_cast<std::size_t>(s.bits / 8);
    const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(s.channels);
    // The total stays below 0xFFFFFFF0, so the size words that finish writes cannot overflow 32
    // bits.
    if (s.dataBytes + samples * width > 0xFFFFFFF0u - s.headerBytes) {
        error = "a WAV file holds at most 4 GiB";
        return false;
    }
    s.bytes.resize(samples * width);
    if (s.tag != kFloat) {
        // Only integer output can clip; float keeps values beyond full scale.
        countClipped(interleaved, static_cast<std::int64_t>(samples));
    }
    for (std::size_t i = 0; i < samples; ++i) {
        unsigned char* p = &s.bytes[i * width];
        const float value = interleaved[i];
        if (s.tag == kFloat && s.bits == 32) {
            std::uint32_t word = 0;
            std::memcpy(&word, &value, 4);
            put32(p, word);
        } else if (s.tag == kFloat) {
            const double wide = value;
            std::uint64_t word = 0;
            std::memcpy(&word, &wide, 8);
            put32(p, static_cast<std::uint32_t>(word));
            put32(p + 4, static_cast<std::uint32_t>(word >> 32));
        } else {
            // Full scale maps to the largest positive code; beyond it clips.
            const double top = std::ldexp(1.0, s.bits - 1) - 1.0;
            // For 16 bits, top is 32767: 1.0 gives 32767, -1.0 gives -32767, 2.0 clamps to 32767,
            // and -1.1 clamps to the lowest code, -32768.
            const double scaled = std::clamp(static_cast<double>(value) * top, -top - 1.0, top);
            const long long code = std::llround(scaled);
            if (s.bits == 8) {
                // 8-bit PCM is stored unsigned: code -128 becomes 0 and 127 becomes 255.
                p[0] = static_cast<unsigned char>(code + 128);
            } else {
                for (std::size_t b = 0; b < width; ++b) {
                    // Other widths are written least significant byte first, taking the two's
                    // complement from the low bytes of code.
                    p[b] = static_cast<unsigned char>(static_cast<unsigned long long>(code) >> (8 * b));
                }
            }
        }
    }
    if (std::fwrite(s.bytes.data(), 1, s.bytes.size(), s.file) != s.bytes.size()) {
        error = std::strerror(errno);
        return false;
    }
    // dataBytes counts only blocks that were fully written, and it feeds the sizes that finish
    // writes.
    s.dataBytes += static_cast<std::uint32_t>(s.bytes.size());
    return true;
}

bool AudioWriter::finish(std::string& error)
{
    if (state == nullptr) {
        error = "not open";
        return false;
    }
    State& s = *state;
    bool ok = true;
    // An odd data size gets one pad byte, which counts in the RIFF size but not in the data size.
    const std::uint32_t pad = s.dataBytes % 2;
    if (pad != 0) {
        ok = std::fputc(0, s.file) != EOF;
    }
    unsigned char word[4];
    // For example, 16-bit PCM with 1001 data bytes gives 44 - 8 + 1001 + 1 = 1038.
    put32(word, s.headerBytes - 8 + s.dataBytes + pad);
    ok = ok && std::fseek(s.file, 4, SEEK_SET) == 0 && std::fwrite(word, 1, 4, s.file) == 4;
    if (s.tag == kFloat) {
        const std::uint32_t blockAlign = static_cast<std::uint32_t>(s.channels * s.bits / 8);
        put32(word, blockAlign == 0 ? 0 : s.dataBytes / blockAlign);
        // Offset 46 holds the fact chunk's sample count in the float header: fmt ends at 38, and
        // the tag and size of fact take bytes 38 to 45.
        ok = ok && std::fseek(s.file, 46, SEEK_SET) == 0 && std::fwrite(word, 1, 4, s.file) == 4;
    }
    put32(word, s.dataBytes);
    // The data size sits in the 4 bytes just before the samples: offset 40 for PCM, 54 for float.
    ok = ok && std::fseek(s.file, static_cast<long>(s.headerBytes - 4), SEEK_SET) == 0
        && std::fwrite(word, 1, 4, s.file) == 4;
    // fclose runs even after an earlier failure, so the file is closed either way, and its result
    // joins ok.
    ok = std::fclose(s.file) == 0 && ok;
    s.file = nullptr;
    state.reset();
    if (!ok) {
        error = "cannot finish the file";
    }
    return ok;
}
