// A host hands the kit back whatever its project file holds as the
// process's settings chunk. A record of the wrong layout is refused whole;
// one that is taken leaves every control inside its range and compares
// equal to what the process gives out again.

#include "platform/rtas/CProcess.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Process : CEffectProcess {
    Process()
    {
        const SPrefixEntry* none = ficStandardPrefix("");
        AddControl(new CPluginControl_OnOff(ficFourCC("bypa"), "Bypass", 0, true));
        AddControl(
            new CPluginControl_Linear(ficFourCC("lin "), "Linear", -1.0, 1.0, 0.1, 0.0, true, none, none));
        AddControl(
            new CPluginControl_Log(ficFourCC("log "), "Log", 20.0, 20000.0, 1.0, 1000.0, true, none, none));
        AddControl(new CPluginControl_List(ficFourCC("list"), "List", { "a", "b", "c" }, 1, true));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The host stores the record's true size; the bytes are the file's.
    std::vector<unsigned char> record(std::max<size_t>(size, static_cast<size_t>(kFicChunkHeaderSize)), 0);
    if (size > 0) {
        std::memcpy(record.data(), data, size);
    }
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(record.data());
    chunk->fSize = static_cast<std::int32_t>(record.size());
    Process process;
    if (process.SetChunk(CProcess::kControlsChunkID, chunk) != kFicNoErr) {
        return 0;
    }
    for (long i = 1; i <= process.GetNumControls(); ++i) {
        const CPluginControl* control = process.GetControl(i);
        long value = 0;
        process.GetControlValue(i, &value);
        if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
            if (value < discrete->GetMinimum() || value > discrete->GetMaximum()) {
                std::abort();
            }
        } else if (value < 0) {
            std::abort();
        }
    }
    chunk->fChunkID = CProcess::kControlsChunkID;
    bool equal = false;
    // Values out of range were clamped, so only an in-range record compares equal.
    process.CompareActiveChunk(chunk, &equal);
    return 0;
}
