// The Windows plug-in libraries as a Windows host meets them: LoadLibrary,
// then the exported main, called with the host's callback.
#include "effect/VekEntries.h"
#include "platform/vst2/VstRecords.h"
#include "platform/vstgui/PngCodec.h"
#include "tests/support/PluginPath.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Entry = AEffect* (*)(audioMasterCallback);

VstIntPtr VSTCALLBACK noHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct Library {
    HMODULE module;
    explicit Library(const char* buildPath)
        : module(LoadLibraryA(platformPath(buildPath).c_str()))
    {
    }
    ~Library()
    {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    template <typename Function> Function find(const char* name) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

// The names in the loaded library's export table, and the file name the
// table gives.
std::vector<std::string> exportedNames(HMODULE module, std::string& fileName)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (directory.VirtualAddress == 0) {
        return names;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    fileName = reinterpret_cast<const char*>(base + exports->Name);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.emplace_back(reinterpret_cast<const char*>(base + nameOffsets[i]));
    }
    return names;
}

// The DLLs the loaded library imports from.
std::vector<std::string> importedLibraries(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    if (directory.VirtualAddress == 0) {
        return names;
    }
    for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
    }
    return names;
}

// The product libraries: the test product's, and the effect's where it is built.
struct ProductLibrary {
    const char* name;
    const char* file;
};

const ProductLibrary productLibraries[] = { MIRANDEL_PRODUCT_LIBRARIES };

struct Products : ::testing::TestWithParam<ProductLibrary> { };

INSTANTIATE_TEST_SUITE_P(WinEntry, Products, ::testing::ValuesIn(productLibraries),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Products, ExportMainAloneAndNeedOnlyTheSystem)
{
    Library product(GetParam().file);
    ASSERT_NE(product.module, nullptr) << GetLastError();
    std::string fileName;
    EXPECT_EQ(exportedNames(product.module, fileName), std::vector<std::string> { "main" });
    EXPECT_EQ(fileName, std::string(GetParam().name) + ".dll");
    EXPECT_EQ(product.find<Entry>("VSTPluginMain"), nullptr);
    ASSERT_NE(product.find<Entry>("main"), nullptr);

    // Every DLL it needs is one of the system's own: nothing of the C++
    // runtime, zlib or libpng beside it. (Wine's system folder holds a
    // zlib1.dll, so the folder cannot tell.)
    static const char* const system[] = { "kernel32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll",
        "advapi32.dll", "comdlg32.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "winmm.dll", "comctl32.dll" };
    const std::vector<std::string> imports = importedLibraries(product.module);
    EXPECT_FALSE(imports.empty());
    for (std::string name : imports) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_NE(std::find(std::begin(system), std::end(system), name), std::end(system)) << name;
    }
}

TEST(WinEntry, AHostAnsweringNoVersionGetsNothingAndNoObjectIsMade)
{
    Library probe(MIRANDEL_ENTRY_PROBE);
    ASSERT_NE(probe.module, nullptr) << GetLastError();
    auto main = probe.find<Entry>("main");
    auto alive = probe.find<int (*)()>("probeAlive");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(main(noHost), nullptr);
    EXPECT_EQ(main(nullptr), nullptr);
    EXPECT_EQ(alive(), 0);

    for (const ProductLibrary& library : productLibraries) {
        Library product(library.file);
        ASSERT_NE(product.module, nullptr) << library.name;
        auto productMain = product.find<Entry>("main");
        ASSERT_NE(productMain, nullptr) << library.name;
        EXPECT_EQ(productMain(noHost), nullptr) << library.name;
    }
}

TEST(WinEntry, EachCallMakesAnotherObjectAndAllShareTheModuleHandle)
{
    Library probe(MIRANDEL_ENTRY_PROBE);
    ASSERT_NE(probe.module, nullptr) << GetLastError();
    auto main = probe.find<Entry>("main");
    auto alive = probe.find<int (*)()>("probeAlive");
    auto module = probe.find<void* (*)()>("probeModule");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(alive, nullptr);
    ASSERT_NE(module, nullptr);

    AEffect* first = main(host);
    AEffect* second = main(host);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first->object, second->object);
    EXPECT_EQ(first->magic, kEffectMagic);
    EXPECT_EQ(alive(), 2);
    // The load notification kept the library's own handle, not the program's.
    EXPECT_EQ(module(), static_cast<void*>(probe.module));
    EXPECT_NE(module(), static_cast<void*>(GetModuleHandleA(nullptr)));

    // Closing one leaves the other.
    first->dispatcher(first, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(alive(), 1);
    EXPECT_EQ(second->magic, kEffectMagic);
    second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(alive(), 0);
}

// The editor's pictures travel inside the library, as "PNG" resources of the
// ids its editor asks for, each at 100, 150 and 200 per cent.
TEST_P(Products, CarryTheEditorsPictures)
{
    Library product(GetParam().file);
    ASSERT_NE(product.module, nullptr) << GetLastError();
    const struct {
        int id, width, height;
    } pictures[] = { { 1, 903, 350 }, { 201, 1355, 525 }, { 401, 1806, 700 }, { 9, 903, 350 },
        { 209, 1355, 525 }, { 409, 1806, 700 } };
    for (const auto& picture : pictures) {
        HRSRC found = FindResourceA(product.module, MAKEINTRESOURCEA(picture.id), "PNG");
        ASSERT_NE(found, nullptr) << picture.id;
        HGLOBAL loaded = LoadResource(product.module, found);
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        ASSERT_NE(data, nullptr) << picture.id;
        VSTGUI::RgbaImage image;
        ASSERT_TRUE(VSTGUI::PngCodec::decode(data, SizeofResource(product.module, found), image)) << picture.id;
        EXPECT_EQ(image.width, picture.width) << picture.id;
        EXPECT_EQ(image.height, picture.height) << picture.id;
    }
    EXPECT_EQ(FindResourceA(product.module, MAKEINTRESOURCEA(2), "PNG"), nullptr);
}

// The effect's library as a host drives it: a block of a 0.5 sine given
// while it is off, or before its first switch-on, is not heard after the
// switch-on: 100 blocks of silence then come out as exact zeros. At 48 kHz
// in blocks of 512, with the default program and with one that sends the
// input through the leak, the echoes and the chorus.
TEST(WinEntry, TheEffectStartsFromSilenceAtASwitchOnWhateverCameWhileItWasOff)
{
    const auto vek = std::find_if(std::begin(productLibraries), std::end(productLibraries),
        [](const ProductLibrary& l) { return std::strcmp(l.name, "Vek") == 0; });
    if (vek == std::end(productLibraries))
        GTEST_SKIP() << "the effect's library is not built";
    Library library(vek->file);
    ASSERT_NE(library.module, nullptr) << GetLastError();
    auto main = library.find<Entry>("main");
    ASSERT_NE(main, nullptr);

    constexpr int Block = 512;
    std::vector<float> sine(Block), quiet(Block, 0.0f), out[2] = { std::vector<float>(Block), std::vector<float>(Block) };
    for (int i = 0; i < Block; ++i)
        sine[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * i / 48000.0));
    // The peak of the output of `blocks` blocks of the input.
    const auto play = [&](AEffect* e, std::vector<float>& in, int blocks) {
        float peak = 0.0f;
        float* ins[2] = { in.data(), in.data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        for (int b = 0; b < blocks; ++b) {
            e->processReplacing(e, ins, outs, Block);
            for (const std::vector<float>& channel : out)
                for (float v : channel)
                    peak = std::max(peak, std::fabs(v));
        }
        return peak;
    };
    for (bool wetPaths : { false, true }) {
        for (bool firstOn : { false, true }) {
            AEffect* e = main(host);
            ASSERT_NE(e, nullptr);
            e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
            e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
            e->dispatcher(e, effSetBlockSize, 0, Block, nullptr, 0.0f);
            if (wetPaths) {
                e->setParameter(e, VekEntry::InFilterFreq, 0.45f);
                e->setParameter(e, VekEntry::DelayWet, 0.5f);
                e->setParameter(e, VekEntry::ChorusWet, 0.5f);
            }
            if (!firstOn) {
                e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
                play(e, quiet, 50);
                e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
            }
            play(e, sine, 1);
            e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
            EXPECT_EQ(play(e, quiet, 100), 0.0f)
                << (firstOn ? "the block before the first switch-on" : "the block while off")
                << (wetPaths ? ", leak, echoes and chorus" : ", the default program");
            e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        }
    }
}

} // namespace
