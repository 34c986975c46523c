// A program file comes from anywhere. Any bytes must be read without fault;
// a file that is accepted must give exactly the chunk its header announces,
// inside the bytes there, and writing that chunk again must read back the same.

#include "framework/ChunkId.h"
#include "framework/FxpFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> chunk;
    const FxpFile_c::Result_t result = FxpFile_c::parse(data, size, "QmV0", &chunk);
    if (result != FxpFile_c::Ok) {
        if (!chunk.empty())
            std::abort(); // a refused file hands nothing out
        return 0;
    }
    const size_t n = (size_t(data[56]) << 24) | (size_t(data[57]) << 16) | (size_t(data[58]) << 8) | data[59];
    if (chunk.size() != n || n < 1 || FxpFile_c::HeaderBytes + n > size
        || std::memcmp(chunk.data(), data + FxpFile_c::HeaderBytes, n) != 0)
        std::abort();

    const Qua::String_c name = FxpFile_c::nameOf(data);
    const std::vector<uint8_t> again
        = FxpFile_c::build(chunkIdOf("QmV0"), name.c_str(), chunk.data(), static_cast<int>(chunk.size()));
    std::vector<uint8_t> back;
    if (again.size() != FxpFile_c::HeaderBytes + n
        || FxpFile_c::parse(again.data(), again.size(), "QmV0", &back) != FxpFile_c::Ok || back != chunk
        || FxpFile_c::nameOf(again.data()) != name)
        std::abort();
    return 0;
}
