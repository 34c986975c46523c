#pragma once

// A small product on Synth for the chunk and program-file tests and the
// chunk fuzzer: one instrument and one FX object, each with a module of its
// own (one writing plain headers, one scrambled ones), and a global module.
#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "framework/PartGroup.h"
#include "framework/Synth.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Three columns: a number, a switch and a text.
class ChunkTestModule : public Part_c {
public:
    static constexpr int Amount = 0;
    static constexpr int Switch = 1;
    static constexpr int Name = 2;

    ChunkTestModule(int id_, bool scrambled_)
        : id(id_)
        , scrambled(scrambled_)
    {
    }

    int getChunkId() override { return id; }
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        if (scrambled)
            allocPara(slot, sets, 3);
        else
            createParaSet(slot, sets, 3);
        Parameter_c* p = rowToDefine();
        if (p == nullptr)
            return;
        p[Amount].createNum("Amount", "", 0.0f, 0, 1000, 0, 10, 0);
        p[Switch].createOnOff("Switch", 0);
        p[Name].createCharPtr("Name", false, false, nullptr);
    }
    // Records whether the plug-in object kept the audio thread out while
    // the module's values were being changed.
    void postprocessParaChange(int set, int column) override
    {
        if (watch != nullptr && !watch->isLoading())
            ++reactionsWhileRunning;
        Part_c::postprocessParaChange(set, column);
    }

    int id;
    bool scrambled;
    Synth* watch = nullptr;
    int reactionsWhileRunning = 0;
};

inline VstIntPtr VSTCALLBACK chunkSynthHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

class ChunkSynth : public Synth {
public:
    static constexpr int Programs = 128;

    explicit ChunkSynth(bool startupProgram = false)
        : Synth(chunkSynthHost,
            { .fxMemories = 1,
                .programs = Programs,
                .stride = 1,
                .fxObjects = 1,
                .product = "mirandel",
                .uniqueIds = "QmV0",
                .version = "1.0.0",
                .exportParameters = false,
                .startupProgram = startupProgram })
    {
        // As the product does: at most 128 bank folders and 128 presets a bank.
        if (bankList != nullptr && presetList != nullptr) {
            bankList[0].create(Tool::Disk::Extension_c(), Programs);
            presetList[0].create(Tool::Disk::Extension_c(Qua::String_c("FXP")), Programs);
        }
    }
    ~ChunkSynth() override { idleTimer.stopTimer(); }

    void initECS() override { }

    // The idle timer's thread stays out of what the tests look at.
    void SynthIdle() override
    {
        if (std::this_thread::get_id() == owner)
            Synth::SynthIdle();
    }

    void open() override
    {
        if (opened)
            return;
        Synth::open();
        if (insTab != nullptr)
            insTab[0] = &instrument;
        if (fxTab != nullptr)
            fxTab[0] = &fx;
        int index = -1;
        registerFirstModul(&index, &plain, 0, 1, RMG_Instrument, SaveMode_Always);
        registerFirstModul(&index, &mixed, 0, 1, RMG_Instrument, SaveMode_Always);
        registerFirstModul(&index, &fxModule, 0, 1, RMG_Fx, SaveMode_Always);
        registerFirstModul(&index, &global, 0, 1, RMG_Global, SaveMode_Always);
        if (extra != nullptr)
            registerFirstModul(&index, extra, 0, 1, RMG_Global, SaveMode_Always);
        opened = getFlagInitialized();
    }

    void tellUser(const char* title, const char* text) override
    {
        if (toTheUser)
            Synth::tellUser(title, text);
        else
            messages.push_back(std::string(title) + "|" + text);
    }

    // Through the plug-in's entry, as a host calls it.
    VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
    {
        AEffect* e = getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    void start()
    {
        call(effOpen);
        setSampleRate(44100.0f);
        call(effMainsChanged, 0, 1);
    }
    std::vector<uint8_t> chunk(bool preset)
    {
        void* data = nullptr;
        const VstIntPtr n = call(effGetChunk, preset ? 1 : 0, 0, &data);
        if (n <= 0 || data == nullptr)
            return {};
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + n);
    }
    VstIntPtr load(std::vector<uint8_t> bytes, bool preset)
    {
        return call(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(bytes.size()), bytes.data());
    }
    void setEnteredInBlock(bool on) { inBlock.store(on); }

    const std::thread::id owner = std::this_thread::get_id();
    PartGroup_c instrument;
    PartGroup_c fx;
    ChunkTestModule plain { chunkIdOf("TSP1"), false };
    ChunkTestModule mixed { chunkIdOf("TSM1"), true };
    ChunkTestModule fxModule { chunkIdOf("TSF1"), false };
    ChunkTestModule global { chunkIdOf("TSG1"), false };
    Part_c* extra = nullptr; // a further global module, registered at open when set
    std::vector<std::string> messages;
    bool toTheUser = false; // messages go on to the user, as the product's do
};
