// cmake --install of this build tree for a user whose home is a temporary
// folder, then the installed plug-in loaded as a host loads it, in that home:
// a new instance starts with the factory bank's startup program, the host's
// programs are the bank's programs in the library's order, and the host's
// program change steps through them, each one a sound of its own.
#include "foundation/FileList.h"
#include "framework/SysGlo.h"
#include "tools/host/HostedPlugin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The variables that choose where the settings and the data folder are: the
// home alone decides, as on a user's machine with nothing set.
const char* const placeVariables[]
    = { "MIRANDEL_PREFS_DIR", "MIRANDEL_APP_SUPPORT_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DESTDIR" };

class Install : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "mirandel-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        for (const char* name : placeVariables) {
            if (const char* value = std::getenv(name))
                kept.emplace_back(name, value);
            unsetenv(name);
        }
        if (const char* value = std::getenv("HOME"))
            kept.emplace_back("HOME", value);
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("HOME");
        for (const auto& [name, value] : kept)
            setenv(name.c_str(), value.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // cmake --install into the home, as its user would; its exit status.
    int install() const
    {
        std::vector<std::string> args
            = { MIRANDEL_CMAKE, "--install", MIRANDEL_BUILD_TREE, "--prefix", home };
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string home;
    std::vector<std::pair<std::string, std::string>> kept;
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
