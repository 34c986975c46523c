#pragma once

#include "foundation/Path.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// A program file ("*.fxp"): a 60-byte header of big-endian 32-bit words
// around one opaque chunk, nothing after it.
//
//   0 "CcnK"   4 byte size (0)   8 "FPCh"   12 format version (1)
//   16 fxID    20 fx version (1) 24 parameter count (1)
//   28 program name, 28 bytes, at most 27 and zero-filled
//   56 chunk size n              60 the chunk, n bytes
//
// Only the fxID and the chunk size are tested on reading. Sizes come from
// the file, so they are checked against the bytes really there before
// anything is allocated.
class FxpFile_c {
public:
    static constexpr int HeaderBytes = 60;
    static constexpr int FxIdOffset = 16;
    static constexpr int NameOffset = 28;
    static constexpr int NameBytes = 28;
    static constexpr int SizeOffset = 56;

    enum Result_t {
        Ok = 0,
        NoFile, // missing, unreadable or not a regular file
        ShortHeader, // fewer than 60 bytes
        ForeignId, // the fxID is not one of ours in either byte order
        BadSize, // chunk size below 1
        ShortChunk, // fewer than n bytes follow the header
        NoMemory,
    };

    // Whether word (read from a file in the machine's order) is one of the
    // ids of idList, a series of 4-character ids each followed by one
    // separator character ("QmV0"), in either byte order. An entry of fewer
    // than 4 characters ends the list.
    static bool ChunkIdValid(const char* idList, int32_t word);

    // The whole file for a chunk of n bytes, fxId written big-endian (so
    // chunkIdOf("QmV0") gives the bytes "QmV0"); name cut to 27 bytes. Empty
    // for a null chunk or n below 1.
    static std::vector<uint8_t> build(int32_t fxId, const char* name, const void* chunk, int n);
    // Writes build's bytes to a new file; false when nothing or not all of
    // it was written.
    static bool writeFile(
        const Tool::Disk::Path_c& path, int32_t fxId, const char* name, const void* chunk, int n);

    // Checks a header against the bytes available after it (the file's real
    // length minus the header) and gives the chunk size.
    static Result_t checkHeader(const uint8_t* header, int64_t available, const char* idList, int32_t* n);
    // A program file held in memory: chunk := its n chunk bytes on Ok, and
    // left untouched otherwise.
    static Result_t parse(const uint8_t* data, size_t size, const char* idList, std::vector<uint8_t>* chunk);
    // The same, read from a file.
    static Result_t readFile(const Tool::Disk::Path_c& path, const char* idList, std::vector<uint8_t>* chunk);
    // The length of an open file in 64 bits, the position put back at its
    // start; -1 when it cannot be had.
    static int64_t fileLength(FILE* file);
    // The program name of a header (at most 27 bytes).
    static Qua::String_c nameOf(const uint8_t* header);

    // The file name that text from outside (a typed program name, a file
    // name read from a folder) may give inside folder: its last component,
    // normalised as a path, joined onto folder. The empty path when no file
    // name is left (empty, ".", "..") or the folder is empty, so the text
    // can never choose another folder.
    static Tool::Disk::Path_c leafInFolder(const Tool::Disk::Path_c& folder, const Qua::String_c& name);
};
