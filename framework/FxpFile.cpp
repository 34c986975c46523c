/*
 * Writes and reads program files with the header laid out in FxpFile.h. build puts the header and
 * chunk into one vector, which writeFile sends to disk. parse works from memory and readFile from
 * disk. Both hand the header to checkHeader, which tests the fxID against idList and the chunk
 * size against the bytes really present before any chunk buffer is made. readFile first takes the
 * file's length through fileLength, which rewinds the file, and only then reads the header and the
 * chunk in order. leafInFolder confines outside text to one file name inside a given folder.
 */
#include "framework/FxpFile.h"

#include "foundation/Disk.h"

#include <cstdio>
#include <cstring>
#include <new>

using Tool::Disk::Path_c;

namespace {

// Most significant byte first: 0x01020304 becomes bytes 01 02 03 04.
void putBig(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

uint32_t getBig(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

} // namespace

// ftell's long is 32 bits on Windows.
int64_t FxpFile_c::fileLength(FILE* file)
{
    if (file == nullptr)
        return -1;
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0)
        return -1;
    const int64_t length = _ftelli64(file);
    // Seeks back to the start so the caller's next read begins at the header.
    if (_fseeki64(file, 0, SEEK_SET) != 0)
        return -1;
#else
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const int64_t length = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0)
        return -1;
#endif
    return length;
}

bool FxpFile_c::ChunkIdValid(const char* idList, int32_t word)
{
    if (idList == nullptr)
        return false;
    const uint32_t w = static_cast<uint32_t>(word);
    // Ids sit 5 characters apart, 4 id characters and one separator, as in "ABCD,EFGH".
    for (const char* p = idList;; p += 5) {
        for (int i = 0; i < 4; ++i)
            if (p[i] == 0)
                return false;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
        const uint32_t big = getBig(b);
        // The id also counts when read in the other byte order, because word comes from the file
        // in the machine's order.
        const uint32_t little
            = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        if (w == big || w == little)
            return true;
        // A zero separator after a full id ends the list.
        if (p[4] == 0)
            return false;
    }
}

std::vector<uint8_t> FxpFile_c::build(int32_t fxId, const char* name, const void* chunk, int n)
{
    if (chunk == nullptr || n < 1)
        return {};
    // Zero-filled, so the name's padding and the unwritten byte-size field stay zero.
    std::vector<uint8_t> bytes(size_t(HeaderBytes) + size_t(n), 0);
    uint8_t* h = bytes.data();
    std::memcpy(h + 0, "CcnK", 4);
    putBig(h + 4, 0);
    std::memcpy(h + 8, "FPCh", 4);
    putBig(h + 12, 1);
    putBig(h + FxIdOffset, static_cast<uint32_t>(fxId));
    putBig(h + 20, 1);
    putBig(h + 24, 1);
    if (name != nullptr)
        std::memcpy(h + NameOffset, name, strnlen(name, NameBytes - 1));
    putBig(h + SizeOffset, static_cast<uint32_t>(n));
    std::memcpy(h + HeaderBytes, chunk, size_t(n));
    return bytes;
}

bool FxpFile_c::writeFile(const Path_c& path, int32_t fxId, const char* name, const void* chunk, int n)
{
    const std::vector<uint8_t> bytes = build(fxId, name, chunk, n);
    if (bytes.empty())
        return false;
    Disk_c disk;
    if (!disk.open(path, false, true))
        return false;
    // A short fwrite gives false, and so does a failing fflush, since buffered bytes may fail only
    // when flushed.
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), disk.getFile()) == bytes.size();
    const bool closed = std::fflush(disk.getFile()) == 0;
    disk.close();
    return whole && closed;
}

FxpFile_c::Result_t FxpFile_c::checkHeader(
    const uint8_t* header, int64_t available, const char* idList, int32_t* n)
{
    int32_t id;
    // Copied in machine order, since ChunkIdValid accepts either order; the size below is decoded
    // as big-endian.
    std::memcpy(&id, header + FxIdOffset, 4);
    if (!ChunkIdValid(idList, id))
        return ForeignId;
    // A word above 0x7FFFFFFF turns negative here and gives BadSize.
    const int32_t size = static_cast<int32_t>(getBig(header + SizeOffset));
    if (size < 1)
        return BadSize;
    // For example, 100 bytes after the header and a size of 200 give ShortChunk.
    if (int64_t(size) > available)
        return ShortChunk;
    *n = size;
    return Ok;
}

FxpFile_c::Result_t FxpFile_c::parse(
    const uint8_t* data, size_t size, const char* idList, std::vector<uint8_t>* chunk)
{
    if (data == nullptr || size < size_t(HeaderBytes))
        return ShortHeader;
    int32_t n = 0;
    // size is at least HeaderBytes here, so the subtraction cannot wrap.
    const Result_t checked = checkHeader(data, int64_t(size - HeaderBytes), idList, &n);
    if (checked != Ok)
        return checked;
    if (chunk != nullptr)
        chunk->assign(data + HeaderBytes, data + HeaderBytes + n);
    return Ok;
}

FxpFile_c::Result_t FxpFile_c::readFile(const Path_c& path, const char* idList, std::vector<uint8_t>* chunk)
{
    Disk_c disk;
    if (!disk.open(path, true, true))
        return NoFile;
    FILE* file = disk.getFile();
    const int64_t length = fileLength(file);
    if (length < 0)
        return NoFile;
    uint8_t header[HeaderBytes];
    // The length is tested first, so a short file returns ShortHeader without a read.
    if (length < HeaderBytes || std::fread(header, 1, HeaderBytes, file) != size_t(HeaderBytes))
        return ShortHeader;
    int32_t n = 0;
    const Result_t checked = checkHeader(header, length - HeaderBytes, idList, &n);
    if (checked != Ok)
        return checked;
    std::vector<uint8_t> bytes;
    try {
        // n is bounded by the file's length, but that can still be too much to allocate.
        bytes.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }
    // The file may have shrunk since its length was taken.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return ShortChunk;
    // chunk is replaced only on Ok.
    if (chunk != nullptr)
        *chunk = std::move(bytes);
    return Ok;
}

Qua::String_c FxpFile_c::nameOf(const uint8_t* header)
{
    const char* name = reinterpret_cast<const char*>(header + NameOffset);
    // Bounded to 27 bytes, so a name field with no zero never runs into the size word.
    return Qua::String_c(name, strnlen(name, NameBytes - 1));
}

Path_c FxpFile_c::leafInFolder(const Path_c& folder, const Qua::String_c& name)
{
    if (folder.empty())
        return Path_c();
    // Keeps the last component only: "a/b/prog" gives "prog".
    Path_c leaf = Path_c(name).getLeaf();
    // Built from text again: the leaf of a drive-relative name ("C:x") must
    // lose its colon, and nothing absolute may stay.
    leaf = Path_c(Qua::String_c(leaf));
    // Any leaf that could name a folder or leave this one gives the empty path.
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf.isAbsolute()
        || leaf.find(Path_c::PathSeparator) != std::string::npos)
        return Path_c();
    return folder / leaf;
}
