// The system settings blob is read from the user's settings store, where
// anything may have written it. Any blob must leave a table within its
// limits; a blob that is not a system settings chunk must leave every
// default; and what was read must come back the same after a rewrite.

#include "foundation/OsLib.h"
#include "framework/ParaSet.h"
#include "framework/SysGlo.h"
#include "platform/macos/StandIn.h"
#include "tests/fuzz/FuzzPreferencesFolder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Settings {
    Settings()
        : sys("mirandelfuzz", false)
    {
        sys.getParaSetPtr(&slot);
    }
    std::vector<uint8_t> chunk()
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(slot->getChunkSize(0)));
        const int n = slot->getChunk(reinterpret_cast<int*>(bytes.data()), static_cast<int>(bytes.size()), 0);
        bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
        return bytes;
    }
    ParaSet_c* slot = nullptr;
    SysGlo_c sys;
};

bool insideLimits(ParaSet_c& table)
{
    Parameter_c* row = table.getParaPtr(0);
    for (int c = 0; c < table.getParaCount(); ++c) {
        const Parameter_c& p = row[c];
        if (p.getType() == ParaType_t::CharPtr || p.getType() == ParaType_t::String)
            continue;
        if (p.getVal() < p.getLowValue() || p.getVal() > p.getHighValue() || !std::isfinite(p.getFl01()))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPreferencesFolder(); // the store lives in a temporary folder
    if (size == 0 || size > 4096)
        return 0;
    MacStandIn::resetPreferences();
    if (!OsLib_c::rememberChunk("mirandelfuzzSysGlo", data, static_cast<int>(size)))
        return 0;

    Settings loaded;
    loaded.sys.recall();
    if (!loaded.sys.wasRecalled() || !insideLimits(*loaded.slot))
        std::abort();
    int32_t id = 0;
    if (size >= 4)
        std::memcpy(&id, data, 4);
    if (id != SysGlo_c::ChunkId && loaded.chunk() != Settings().chunk())
        std::abort();

    loaded.sys.store();
    MacStandIn::resetPreferences();
    Settings again;
    again.sys.recall();
    if (again.chunk() != loaded.chunk())
        std::abort();
    return 0;
}
