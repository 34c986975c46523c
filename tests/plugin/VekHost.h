#pragma once

// The Vek plug-in loaded from its shared library and driven only through the
// AEffect record, by a host with a transport it can start and stop.
#include "effect/VekEntries.h"
#include "platform/vst2/VstRecords.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vek_test {

using Entry = AEffect* (*)(audioMasterCallback);

struct Host {
    // The transport the plug-in reads; flags 0: no time information.
    static inline VstTimeInfo time {};

    static void stopTransport() { time = {}; }
    static void playAt120(double rate)
    {
        time = {};
        time.sampleRate = rate;
        time.tempo = 120.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags
            = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstTransportPlaying | kVstBarsValid;
    }
    // Moves the song on by a block.
    static void advance(int frames)
    {
        if (time.flags == 0)
            return;
        time.samplePos += frames;
        time.ppqPos = time.samplePos / time.sampleRate * time.tempo / 60.0;
        time.barStartPos = std::floor(time.ppqPos / 4.0) * 4.0;
    }

    static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        return answerHostQuery(opcode, ptr, &time);
    }
};

// The plug-in loaded for the first time: a copy of its file (its pictures
// beside it) in a folder of its own, so that the loader sets up its static
// data anew. Kept mapped
// after dlclose, as its objects' static data live as long as the process,
// unless the test unloads it on purpose, as a host may.
struct FreshLibrary {
    std::string folder;
    std::string file;
    void* handle = nullptr;
    Entry entry = nullptr;

    explicit FreshLibrary(int n, bool keepMapped = true)
    {
        if (!keepMapped)
            leaksIgnored.emplace();
        std::string pattern = (std::filesystem::temp_directory_path() / "vek-first-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        file = folder + "/Vek" + std::to_string(n) + ".so";
        std::error_code failed;
        std::filesystem::copy_file(MIRANDEL_VEK_PLUGIN, file, failed);
        if (failed)
            return;
        // Its pictures, which it looks for beside itself.
        const std::filesystem::path pictures
            = std::filesystem::path(MIRANDEL_VEK_PLUGIN).parent_path() / "Vek-bitmaps";
        std::filesystem::create_directory_symlink(pictures, folder + "/Vek-bitmaps", failed);
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
        if (handle != nullptr)
            entry = reinterpret_cast<Entry>(dlsym(handle, "VSTPluginMain"));
    }
    ~FreshLibrary()
    {
        if (handle != nullptr)
            dlclose(handle);
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    // Closes the library now: true when nothing of its file stays mapped.
    bool unload()
    {
        if (handle != nullptr)
            dlclose(handle);
        handle = nullptr;
        entry = nullptr;
        leaksIgnored.reset();
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find(file) != std::string::npos)
                return false;
        return true;
    }

private:
    // What a library that is unloaded set up on this thread for the life of
    // the process goes with it unreferenced.
    std::optional<LeaksIgnoredOnThisThread> leaksIgnored;
};

struct VekPlugin : ::testing::Test {
    // Kept mapped after dlclose, as the test product is: the Mac OS X
    // stand-in keeps interned strings for the life of the process.
    void* library = dlopen(MIRANDEL_VEK_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    Entry entry = library == nullptr ? nullptr : reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    std::vector<AEffect*> made;

    void SetUp() override
    {
        ASSERT_NE(library, nullptr) << dlerror();
        ASSERT_NE(entry, nullptr);
        Host::stopTransport();
    }
    ~VekPlugin() override
    {
        for (AEffect* e : made) {
            call(e, effMainsChanged, 0, 0);
            call(e, effClose);
        }
        if (library != nullptr)
            dlclose(library);
        Host::stopTransport();
    }
    // A new object, not opened.
    AEffect* make()
    {
        AEffect* e = entry(Host::callback);
        if (e != nullptr)
            made.push_back(e);
        return e;
    }
    // A new object opened and resumed at a rate.
    AEffect* start(float rate, int blockSize = 64)
    {
        AEffect* e = make();
        if (e == nullptr)
            return nullptr;
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, rate);
        call(e, effSetBlockSize, 0, blockSize);
        call(e, effMainsChanged, 0, 1);
        return e;
    }
    static VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
        void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    static std::string text(AEffect* e, VstInt32 opcode, int index)
    {
        char buffer[256] = {};
        call(e, opcode, index, 0, buffer);
        return buffer;
    }
    static std::string name(AEffect* e, int index) { return text(e, effGetParamName, index); }
    static std::string display(AEffect* e, int index) { return text(e, effGetParamDisplay, index); }

    // Runs the stereo input through in blocks, moving the song along; the
    // output, left then right.
    static std::vector<float> run(
        AEffect* e, const std::vector<float>& left, const std::vector<float>& right, int block = 64)
    {
        const int total = static_cast<int>(left.size());
        std::vector<float> outL(left.size(), 9.0f), outR(right.size(), 9.0f);
        for (int pos = 0; pos < total; pos += block) {
            const int n = std::min(block, total - pos);
            float* ins[2] = { const_cast<float*>(left.data()) + pos, const_cast<float*>(right.data()) + pos };
            float* outs[2] = { outL.data() + pos, outR.data() + pos };
            e->processReplacing(e, ins, outs, n);
            Host::advance(n);
        }
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    }
};

// MIDI events for effProcessEvents, spread evenly over a block; set gives
// event i its message.
template <int Events> struct MidiList {
    explicit MidiList(int block)
    {
        for (int i = 0; i < Events; ++i) {
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            midi[i].deltaFrames = i * block / Events;
            list.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        }
        list.numEvents = Events;
    }
    void set(int i, int status, int d1, int d2)
    {
        midi[i].midiData[0] = static_cast<char>(status);
        midi[i].midiData[1] = static_cast<char>(d1);
        midi[i].midiData[2] = static_cast<char>(d2);
    }
    void* events() { return &list; }

    VstMidiEvent midi[Events] = {};
    // VstEvents with room for every event past its declared two.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[Events];
    } list {};
};

// A rhythmic test signal: decaying tone bursts, one per beat at 120 bpm,
// with a different pitch on the right.
inline std::vector<float> bursts(int frames, float rate, float hz)
{
    std::vector<float> x(static_cast<size_t>(frames));
    const int beat = static_cast<int>(rate * 0.5f);
    for (int n = 0; n < frames; ++n) {
        const float t = static_cast<float>(n % beat) / rate;
        x[static_cast<size_t>(n)] = 0.6f * std::exp(-12.0f * t) * std::sin(6.2831853f * hz * t);
    }
    return x;
}

// Beats of a falling chirp (hz x 8 down to hz / 2) over a little noise: the
// cycle lengths cover the whole range the cycle shaper tells apart.
inline std::vector<float> chirps(int frames, float rate, float hz)
{
    std::vector<float> x(static_cast<size_t>(frames));
    const int beat = static_cast<int>(rate * 0.5f);
    double phase = 0.0;
    uint32_t noise = 12345;
    for (int n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n % beat) / beat;
        phase += 6.283185307 * hz * 8.0 * std::pow(1.0 / 16.0, t) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
        x[static_cast<size_t>(n)] = static_cast<float>(0.6 * std::exp(-3.0 * t) * std::sin(phase) + hiss);
    }
    return x;
}

inline std::vector<float> impulse(int frames, int at)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    x[static_cast<size_t>(at)] = 1.0f;
    return x;
}

} // namespace vek_test
