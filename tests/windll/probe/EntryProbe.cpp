// A plug-in library on the Windows entry whose object is the plain VST 2 base:
// it counts the objects alive and reports the module handle the library's
// load notification kept, so that tests can see what the entry made.
#include "platform/vst2/PluginEntry.h"
#include "windows/WinModule.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int> sAlive { 0 };

struct Counted : AudioEffect {
    explicit Counted(audioMasterCallback audioMaster)
        : AudioEffect(audioMaster, 1, 1)
    {
        ++sAlive;
        setNumInputs(2);
        setNumOutputs(2);
    }
    ~Counted() override { --sAlive; }
    void processReplacing(float**, float**, VstInt32) override { }
};

AudioEffect* createCounted(audioMasterCallback audioMaster)
{
    return new (std::nothrow) Counted(audioMaster);
}

} // namespace

MIRANDEL_VST2_ENTRY(createCounted)

extern "C" __declspec(dllexport) int probeAlive()
{
    return sAlive.load();
}

extern "C" __declspec(dllexport) void* probeModule()
{
    return WinModule::get();
}
