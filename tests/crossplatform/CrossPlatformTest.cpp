// A bank and a program file saved by the Linux plug-in load into each Windows
// DLL and come back byte for byte, and the other way round; the same input
// rendered with the same program by both agrees. Each side runs in its own
// command-line host, the Windows one under wine in its build tree's prefix.
#include "tests/support/RunProgram.h"
#include "tools/host/AudioFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Tree {
    const char* preset;
    const char* folder;
    const char* loader;
    const char* environment; // beyond the prefix and the quiet settings
};

const Tree trees[] = { MIRANDEL_WINDOWS_TREES };

struct Plugin {
    const char* name;
    const char* linuxFile;
    const char* windowsFile; // within a Windows build tree
};

const Plugin plugins[] = { MIRANDEL_PLUGINS };

struct Case {
    Tree tree;
    Plugin plugin;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Plugin& plugin : plugins) {
        for (const Tree& tree : trees) {
            all.push_back({ tree, plugin });
        }
    }
    return all;
}

using Bytes = std::vector<char>;

std::string temp(const std::string& prefix, const std::string& name)
{
    return ::testing::TempDir() + "mirandel-cross-" + prefix + "-" + name;
}

Bytes readAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The Linux path as the Windows host names it, through drive Z:, quoted
// for the shell.
std::string onWindows(const std::string& path)
{
    std::string name = "Z:" + path;
    std::replace(name.begin(), name.end(), '/', '\\');
    return "'" + name + "'";
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.plugin.name << " " << c.tree.preset;
}

// The lines of a host's report, without the line naming the file and with
// Windows' line ends made Linux ones.
std::string report(std::string text)
{
    std::erase(text, '\r');
    const std::size_t plugin = text.find("plug-in ");
    if (plugin != std::string::npos) {
        text.erase(plugin, text.find('\n', plugin) - plugin);
    }
    return text;
}

struct CrossPlatform : ::testing::TestWithParam<Case> {
    std::string windowsProgram, windowsPlugin, log, prefix;

    void SetUp() override
    {
        const Tree& tree = GetParam().tree;
        windowsProgram = std::string(tree.folder) + "/tools/host/mirandel-host.exe";
        windowsPlugin = std::string(tree.folder) + "/" + GetParam().plugin.windowsFile;
        prefix = std::string(GetParam().plugin.name) + "-" + tree.preset;
        // CTest runs the cases side by side: each has its own log.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        log = temp(prefix, name + ".log");
        if (!std::ifstream(windowsProgram) || !std::ifstream(windowsPlugin)) {
            GTEST_SKIP() << "the " << tree.preset << " preset is not built (no " << windowsProgram
                         << "); build it to check the plug-ins between platforms";
        }
        if (run(std::string("env ") + tree.environment + " " + tree.loader + " --version") != 0) {
            GTEST_SKIP() << "this machine cannot execute wine's loader " << tree.loader;
        }
    }

    // Each run's output goes to a file: wine's services, started by the
    // first program of a server, outlive it and would hold a pipe open.
    int run(const std::string& command)
    {
        const int status = std::system((command + " </dev/null >" + log + " 2>&1").c_str());
        return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
    }
    std::string output() const
    {
        const Bytes bytes = readAll(log);
        return std::string(bytes.begin(), bytes.end());
    }
    int linuxHost(const std::string& arguments)
    {
        return run(std::string(MIRANDEL_HOST) + " " + GetParam().plugin.linuxFile + " " + arguments);
    }
    // Arguments that name files take them through onWindows. A program
    // that crashes has wine start its debugger, which under emulation can
    // sit for many minutes: a run is cut off long after any sound one ends.
    int windowsHost(const std::string& arguments)
    {
        const Tree& tree = GetParam().tree;
        return run(std::string("timeout -k 10 300 env ") + tree.environment + " WINEPREFIX=" + tree.folder
            + "/wineprefix WINELOADER=" + tree.loader
            + " WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY= " + tree.loader + " " + windowsProgram
            + " " + onWindows(windowsPlugin) + " " + arguments);
    }
};

TEST_P(CrossPlatform, BanksAndProgramFilesTravelBothWaysByteForByte)
{
    const std::string& p = prefix;
    const std::string linuxBank = temp(p, "linux.bank"), linuxFxp = temp(p, "linux.fxp");
    const std::string windowsBank = temp(p, "windows.bank"), windowsFxp = temp(p, "windows.fxp");
    const std::string back = temp(p, "back");

    // Linux to Windows, and back out of the DLL.
    ASSERT_EQ(linuxHost("--set 0=0.3 --set 1=0.6 --save-bank " + linuxBank + " --save-fxp " + linuxFxp), 0)
        << output();
    ASSERT_EQ(windowsHost("--load-bank " + onWindows(linuxBank) + " --save-bank " + onWindows(back)), 0) << output();
    EXPECT_EQ(readAll(back), readAll(linuxBank));
    ASSERT_EQ(windowsHost("--load-fxp " + onWindows(linuxFxp) + " --save-fxp " + onWindows(back)), 0) << output();
    EXPECT_EQ(readAll(back), readAll(linuxFxp));
    // Identity, programs and parameters read alike on both sides.
    ASSERT_EQ(windowsHost("--load-fxp " + onWindows(linuxFxp) + " --info"), 0) << output();
    const std::string windowsReport = report(output());
    ASSERT_EQ(linuxHost("--load-fxp " + linuxFxp + " --info"), 0) << output();
    EXPECT_EQ(windowsReport, report(output()));
    EXPECT_NE(windowsReport.find("parameters"), std::string::npos) << windowsReport;

    // Windows to Linux.
    ASSERT_EQ(windowsHost("--set 0=0.7 --set 1=0.2 --save-bank " + onWindows(windowsBank) + " --save-fxp "
                  + onWindows(windowsFxp)),
        0)
        << output();
    ASSERT_FALSE(readAll(windowsBank).empty());
    EXPECT_NE(readAll(windowsBank), readAll(linuxBank));
    ASSERT_EQ(linuxHost("--load-bank " + windowsBank + " --save-bank " + back), 0) << output();
    EXPECT_EQ(readAll(back), readAll(windowsBank));
    ASSERT_EQ(linuxHost("--load-fxp " + windowsFxp + " --save-fxp " + back), 0) << output();
    EXPECT_EQ(readAll(back), readAll(windowsFxp));
}

std::vector<float> samplesOf(const std::string& path, AudioFileInfo& info)
{
    AudioReader reader;
    std::string error;
    if (!reader.open(path, info, error)) {
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    return reader.read(samples.data(), static_cast<int>(info.frames)) ? samples : std::vector<float> {};
}

TEST_P(CrossPlatform, TheSameProgramRendersTheSameInputAlike)
{
    const std::string& p = prefix;
    const std::string fxp = temp(p, "render.fxp"), input = temp(p, "input.wav");
    const std::string linuxOut = temp(p, "linux.wav"), windowsOut = temp(p, "windows.wav");
    // One input file for both: the Linux host's test signal at unity gain.
    ASSERT_EQ(linuxHost("--test-signal 2 --rate 48000 --quiet --out " + input), 0) << output();
    ASSERT_EQ(linuxHost("--set 0=0.42 --set 1=0.31 --save-fxp " + fxp), 0) << output();
    const std::string render = " --block 256 --quiet --in ";
    ASSERT_EQ(linuxHost("--load-fxp " + fxp + render + input + " --out " + linuxOut), 0) << output();
    ASSERT_EQ(windowsHost("--load-fxp " + onWindows(fxp) + render + onWindows(input) + " --out "
                  + onWindows(windowsOut)),
        0)
        << output();

    AudioFileInfo linuxInfo, windowsInfo;
    const std::vector<float> a = samplesOf(linuxOut, linuxInfo), b = samplesOf(windowsOut, windowsInfo);
    ASSERT_EQ(linuxInfo.frames, 96000);
    ASSERT_EQ(windowsInfo.frames, linuxInfo.frames);
    ASSERT_EQ(windowsInfo.channels, linuxInfo.channels);
    ASSERT_EQ(a.size(), b.size());
    double largest = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - b[i]));
        peak = std::max(peak, std::fabs(static_cast<double>(a[i])));
    }
    // Not silence: the comparison has something to compare. The level is the
    // startup program's (the factory bank's Init where it is
    // installed), so only silence is refused here.
    EXPECT_GT(peak, 0.01);
    const std::string agreement = largest == 0.0
        ? std::string("bit-exact")
        : "largest difference " + std::to_string(-20.0 * std::log10(largest)) + " dB below full scale";
    RecordProperty("agreement", agreement);
    std::printf("%s: the Linux and %s renders agree: %s\n", GetParam().plugin.name, GetParam().tree.preset,
        agreement.c_str());
    // Far below what a listener or a 24-bit file could tell apart.
    EXPECT_LT(largest, 1e-6) << agreement;
}

INSTANTIATE_TEST_SUITE_P(Windows, CrossPlatform, ::testing::ValuesIn(cases()),
    [](const auto& info) { return std::string(info.param.plugin.name) + "_" + info.param.tree.preset; });

// The Windows tree's install lays out the plug-in and, in its data folder
// beside it, the factory bank that tool made under wine: the same files as
// the Linux bank, byte for byte.
struct CrossPlatformInstall : ::testing::TestWithParam<Tree> { };

TEST_P(CrossPlatformInstall, LaysOutTheFactoryBankBesideTheDll)
{
    const Tree& tree = GetParam();
    if (!std::ifstream(std::string(tree.folder) + "/cmake_install.cmake")) {
        GTEST_SKIP() << "the " << tree.preset << " preset is not built (no " << tree.folder
                     << "/cmake_install.cmake); build it to check its install";
    }
    std::string place = temp(tree.preset, "install-XXXXXX");
    ASSERT_NE(mkdtemp(place.data()), nullptr);
    ASSERT_EQ(runProgram({ MIRANDEL_CMAKE, "--install", tree.folder, "--prefix", place }), 0);

    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_regular_file(fs::path(place) / "Vek.dll"));
    const fs::path installed = fs::path(place) / "mirandel Banks" / "Factory Presets";
    std::vector<std::string> names, expected;
    for (const auto& entry : fs::directory_iterator(MIRANDEL_FACTORY_BANK_DIR)) {
        if (entry.path().extension() == ".fxp") {
            expected.push_back(entry.path().filename().string());
            EXPECT_EQ(readAll((installed / entry.path().filename()).string()), readAll(entry.path().string()))
                << entry.path().filename();
        }
    }
    for (const auto& entry : fs::directory_iterator(installed)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    std::error_code ignored;
    fs::remove_all(place, ignored);
}

INSTANTIATE_TEST_SUITE_P(Windows, CrossPlatformInstall, ::testing::ValuesIn(trees),
    [](const auto& info) { return std::string(info.param.preset); });

} // namespace
