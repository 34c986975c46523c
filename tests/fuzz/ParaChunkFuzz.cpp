// libFuzzer entry for the parameter chunk reader.
#include "tests/framework/fuzz/ChunkHarness.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!ChunkHarness::feed(data, size))
        std::abort();
    return 0;
}
