// The MIDI-learn blob is read from the user's settings store, where anything
// may have written it. Any blob must leave a table within its limits whose
// every binding names an instrument the plug-in has and an entry that may be
// learned, with learning off; a blob that is not a learn table leaves the
// table as it was; both mappings stay in range for every record; and what
// was read comes back the same after a rewrite.

#include "foundation/OsLib.h"
#include "framework/ECS2.h"
#include "framework/LearnHost.h"
#include "framework/ParaSet.h"
#include "platform/macos/StandIn.h"
#include "tests/fuzz/FuzzPreferencesFolder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One instrument; entry 51 is the learn menu, 60 the other excluded entry.
class Host : public LearnHost_i {
public:
    int learnInstrumentCount() override { return 1; }
    bool learnExcluded(int entry) override { return entry == 51 || entry == 60; }
    int learnMilliseconds() override { return 0; }
    bool learnResolve(int, Part_c**, int*, int*) override { return false; }
    float learnValue(int) override { return 0.5f; }
    void learnWrite(int, Part_c*, int, int, float, bool) override { }
    bool learnSends() override { return false; }
    void learnSend(int, int, int) override { }
    bool learnAskUser(const char*, const char*) override { std::abort(); }
    void learnFileIO(Part_c*, int, int, const char*) override { std::abort(); }
};

struct Table {
    Table()
        : ecs(&host, "mirandelfuzz")
    {
        ecs.getParaSetPtr(&slot);
        CCAss_c a = CCAss_c::empty();
        a.key = 20;
        a.editIdx = 5;
        a.insIdx = 0;
        a.mode = 1;
        ecs.Cache2Para(0, a);
    }
    std::vector<uint8_t> chunk()
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(slot->getChunkSize(0)));
        const int n = slot->getChunk(reinterpret_cast<int*>(bytes.data()), static_cast<int>(bytes.size()), 0);
        bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
        return bytes;
    }
    Host host;
    ParaSet_c* slot = nullptr;
    ECS2_c ecs;
};

bool sound(Table& t)
{
    Parameter_c* row = t.slot->getParaPtr(0);
    for (int c = 0; c < t.slot->getParaCount(); ++c) {
        const Parameter_c& p = row[c];
        if (p.getVal() < p.getLowValue() || p.getVal() > p.getHighValue() || !std::isfinite(p.getFl01()))
            return false;
    }
    if (t.ecs.getParaOn(0, ECS2_c::OnOff) || t.ecs.getParaVal(0, ECS2_c::Mode) != 0 || t.ecs.isArmed())
        return false;
    for (int r = 0; r < ECS2_c::Records; ++r) {
        int instrument = 0;
        int entry = 0;
        if (t.ecs.getByIdx(r, nullptr, nullptr, &instrument, &entry)
            && (instrument != 0 || t.host.learnExcluded(entry)))
            return false;
        for (int c : { 0, 1, 63, 64, 126, 127 }) {
            const float f = t.ecs.requestFl01(r, c);
            if (!(f >= 0.0f && f <= 1.0f))
                return false;
            const int back = t.ecs.requestCCVal(r, f);
            if (back < 0 || back > 127)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPreferencesFolder(); // the store lives in a temporary folder
    if (size == 0 || size > 16384)
        return 0;
    MacStandIn::resetPreferences();
    if (!OsLib_c::rememberChunk("mirandelfuzzECS2", data, static_cast<int>(size)))
        return 0;

    Table loaded;
    const std::vector<uint8_t> before = loaded.chunk();
    loaded.ecs.recall();
    if (!sound(loaded))
        std::abort();
    int32_t id = 0;
    if (size >= 4)
        std::memcpy(&id, data, 4);
    if (id != ECS2_c::ChunkId && (loaded.ecs.wasRecalled() || loaded.chunk() != before))
        std::abort();

    loaded.ecs.store();
    MacStandIn::resetPreferences();
    Table again;
    again.ecs.recall();
    if (!again.ecs.wasRecalled() || again.chunk() != loaded.chunk())
        std::abort();
    return 0;
}
