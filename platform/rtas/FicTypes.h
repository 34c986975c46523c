#pragma once

// The plain records and numbers the RTAS kit and a plug-in exchange: codes,
// error numbers, the MIDI packet and the chunk record. The Mac scalar types
// and rectangles come from the Mac OS X stand-in.

#include "foundation/FourCC.h"

#include <MacTypes.h>

#include <cstddef>
#include <cstdint>

using ComponentResult = std::int32_t;

// A four-character code with its first character in the most significant byte.
constexpr OSType ficFourCC(const char (&text)[5])
{
    return static_cast<OSType>(fourCC(text));
}

enum FicError : ComponentResult {
    kFicNoErr = 0,
    kFicParamErr = -50,
    kFicMemErr = -108,
    kFicNoSuchChunk = -7001,
    kFicNoSuchControl = -7002,
    kFicMIDIUnavailable = -7003,
    kFicNodeRefused = -7004,
    kFicOutputNodeFull = -9145,
};

// GetSideChainConnectionNum's answer while no side chain is connected.
constexpr long kNoSideChainConnection = -42;

// Stem formats: the channels of an input, output or side chain.
enum StemFormat : long {
    kStemFormatMono = 0,
    kStemFormatStereo = 1,
};
constexpr int ficStemChannels(long format)
{
    return format == kStemFormatStereo ? 2 : 1;
}

// Sample-rate support word: one bit per family of rates.
enum SampleRateSupport : long {
    kSupportsOtherRates = 1 << 0,
    kSupports44And48k = 1 << 1,
    kSupports88And96k = 1 << 2,
    kSupports176And192k = 1 << 3,
};
// The bit a rate needs; 0 for a rate no bit covers (not positive).
long ficSampleRateBit(long rate);

// One MIDI message in a block: the frame it sounds at, its byte count, its
// bytes. Input nodes leave the byte count to the message's status.
struct DirectMidiPacket {
    std::uint32_t mTimestamp;
    std::uint32_t mLength;
    unsigned char mData[8];
};
static_assert(sizeof(DirectMidiPacket) == 16 && offsetof(DirectMidiPacket, mData) == 8, "MIDI packet layout");

// A chunk as the host stores it in its project: this header, then the
// plug-in's bytes. fSize counts the header too.
struct SFicPlugInChunk {
    std::int32_t fSize;
    std::int32_t fVersion;
    OSType fManufacturerID;
    OSType fProductID;
    OSType fTypeID;
    OSType fChunkID;
    std::int32_t fIndex;
    char fName[28];
};
constexpr std::int32_t kFicChunkHeaderSize = 56;
static_assert(sizeof(SFicPlugInChunk) == kFicChunkHeaderSize && offsetof(SFicPlugInChunk, fChunkID) == 20,
    "chunk header layout");

// The bytes after the header; the record is at least fSize bytes long.
inline unsigned char* ficChunkData(SFicPlugInChunk* chunk)
{
    return reinterpret_cast<unsigned char*>(chunk) + kFicChunkHeaderSize;
}
inline const unsigned char* ficChunkData(const SFicPlugInChunk* chunk)
{
    return reinterpret_cast<const unsigned char*>(chunk) + kFicChunkHeaderSize;
}

// Copies a C text into a length-prefixed one of at most `maxChars`
// characters (the buffer holds maxChars + 1 bytes); and back, always
// terminated, into `size` bytes.
void ficToPascal(const char* text, unsigned char* pascal, int maxChars);
void ficFromPascal(const unsigned char* pascal, char* text, int size);
