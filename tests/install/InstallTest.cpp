// cmake --install of this build tree for a user whose home is a temporary
// folder, then the installed plug-in loaded as a host loads it, in that home:
// a new instance starts with the factory bank's startup program, the host's
// programs are the bank's programs in the library's order, and the host's
// program change steps through them, each one a sound of its own.
#include "foundation/FileList.h"
#include "framework/SysGlo.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnvironment.h"
#include "tools/host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Install : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "mirandel-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        // The home alone decides where the settings and the data folder are,
        // as on a user's machine with nothing set.
        for (const char* name :
            { "MIRANDEL_PREFS_DIR", "MIRANDEL_APP_SUPPORT_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DESTDIR" })
            ScopedEnvironment::unset(name);
        ScopedEnvironment::set("HOME", home);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // cmake --install into the home, as its user would; its exit status.
    int install() const { return runProgram({ MIRANDEL_CMAKE, "--install", MIRANDEL_BUILD_TREE, "--prefix", home }); }

    ScopedEnvironment environment { "MIRANDEL_PREFS_DIR", "MIRANDEL_APP_SUPPORT_DIR", "XDG_DATA_HOME",
        "XDG_CONFIG_HOME", "DESTDIR", "HOME" };
    std::string home;
};

// The program names a library lists: the bank's files without extension, in
// the order of the plug-in's lists.
std::vector<std::string> programNames(const fs::path& bank)
{
    std::vector<Tool::Disk::Path_c> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(bank)) {
        if (entry.path().extension() == ".fxp")
            files.emplace_back(entry.path().filename().string().c_str());
    }
    std::sort(files.begin(), files.end(), FLSortLessthan);
    std::vector<std::string> names;
    for (const Tool::Disk::Path_c& file : files)
        names.emplace_back(file.getExtStripped());
    return names;
}

TEST_F(Install, ANewInstanceFindsTheFactoryBankAndStepsThroughIt)
{
    ASSERT_EQ(install(), 0);
    const fs::path vst = fs::path(home) / ".vst";
    ASSERT_TRUE(fs::is_regular_file(vst / "Vek.so"));
    EXPECT_TRUE(fs::is_regular_file(vst / "Vek-bitmaps" / "bmp00001.png"));
    const fs::path bank = fs::path(home) / ".local/share/Quarvel/mirandel Banks" / SysGlo_c::FactoryBank;
    const std::vector<std::string> names = programNames(bank);
    EXPECT_EQ(names, programNames(MIRANDEL_FACTORY_BANK_DIR)) << "the bank installed is the bank built";
    ASSERT_GE(names.size(), 12u);

    HostedPlugin host;
    std::string error;
    ASSERT_TRUE(host.load((vst / "Vek.so").string(), 48000.0f, 512, error)) << error;
    for (std::size_t i = 0; i <= names.size(); ++i) {
        EXPECT_EQ(host.text(effGetProgramNameIndexed, static_cast<VstInt32>(i)),
            i < names.size() ? names[i] : "unknown")
            << "program " << i;
    }
    EXPECT_EQ(host.text(effGetProgramName), SysGlo_c::FactoryStartupProgram);

    // The host's program change is made on the idle side: the host's idle
    // call runs it (or the plug-in's own timer).
    AEffect* e = host.effect();
    auto values = [e] {
        std::vector<float> all;
        for (VstInt32 p = 0; p < e->numParams; ++p)
            all.push_back(e->getParameter(e, p));
        return all;
    };
    std::vector<std::vector<float>> heard;
    for (std::size_t i = 0; i < names.size(); ++i) {
        host.dispatch(effSetProgram, 0, static_cast<VstIntPtr>(i));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (host.dispatch(effGetProgram) != static_cast<VstIntPtr>(i)
            && std::chrono::steady_clock::now() < giveUp) {
            host.dispatch(effIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(host.dispatch(effGetProgram), static_cast<VstIntPtr>(i));
        EXPECT_EQ(host.text(effGetProgramName), names[i]);
        const std::vector<float> now = values();
        EXPECT_EQ(std::find(heard.begin(), heard.end(), now), heard.end())
            << names[i] << " sets the same parameters as a program before it";
        heard.push_back(now);
    }
}

} // namespace
