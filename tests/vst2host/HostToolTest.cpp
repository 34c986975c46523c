// mirandel-host run as a person runs it: renders, chunk files and its errors.
#include "tests/support/PluginPath.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vst2host/HostProcess.h"
#include "tools/host/AudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What one run of the host gave back: its exit status, and all it wrote to standard output and
// standard error as one text.
struct HostRun {
    int status;
    std::string output;
};

// Runs the host to its end with `arguments` after its path and collects everything it printed.
// `readAll` returns -1 when the process did not start or did not exit normally. Elsewhere than
// Windows the command goes through a shell, so a path with spaces in it must be quoted by the
// caller.
HostRun runHost(const std::string& arguments)
{
    HostProcess process(platformPath(MIRANDEL_HOST) + " " + arguments);
    // The status is overwritten by `readAll`; the -1 only marks a run that never got that far.
    HostRun run { -1, {} };
    run.status = process.readAll(run.output);
    return run;
}

// The path of the small test plug-in. The info test below expects the host to name it TestGain
// with the id 'MiTg'.
std::string plugin()
{
    return platformPath(MIRANDEL_TEST_PLUGIN);
}

// A file name in the test framework's temporary folder. The same `name` in a later run overwrites
// the earlier file.
std::string temp(const std::string& name)
{
    return ::testing::TempDir() + "mirandel-host-" + name;
}

// Two channels of distinct values, as 32-bit float so they come back exact.
std::vector<float> writeInput(const std::string& path, int frames, int rate)
{
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    // A fixed seed, so every run writes the same input.
    unsigned state = 12345;
    for (float& s : samples) {
        state = state * 1103515245u + 12345u;
        // Sixteen bits of the state over 65536 give 0 to 65535/65536. Less 0.5, that is -0.5 up to
        // just under 0.5. Each value is a multiple of 1/65536, so the float holds it exactly, and
        // halving it by the gain of 0.5 stays exact.
        s = static_cast<float>((state >> 8) & 0xffff) / 65536.0f - 0.5f;
    }
    AudioWriter file;
    std::string error;
    if (file.open(path, rate, 2, AudioWriter::kFloatWav, error)) {
        file.write(samples.data(), frames, error);
        file.finish(error);
    }
    return samples;
}

// Reads a whole audio file as interleaved floats. The result is empty, with `info` zeroed, when
// the file cannot be opened or read, so the callers' frame-count assertions catch the failure.
std::vector<float> readOutput(const std::string& path, AudioFileInfo& info)
{
    info = {};
    AudioReader file;
    std::string error;
    if (!file.open(path, info, error)) {
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    if (!file.read(samples.data(), static_cast<int>(info.frames))) {
        return {};
    }
    return samples;
}

// The gain and the delay must hold across block boundaries of any size.
struct Render : ::testing::TestWithParam<int> { };

// Parameter 0 at 0.25 is expected to give a gain of 0.5, and parameter 1 at 0.5 a delay of 32
// samples. The host must report that delay as the latency, and the output must match to the bit.
TEST_P(Render, OutputIsTheInputDelayedByTheReportedLatencyTimesTheGain)
{
    const int block = GetParam();
    const std::string in = temp("in-" + std::to_string(block) + ".wav"),
                      out = temp("out-" + std::to_string(block) + ".wav");
    // 3000 is not a multiple of 512 or 4096, and 4096 is more than the whole file, so the last
    // block, or the only one, is a partial block.
    const int frames = 3000;
    std::vector<float> input = writeInput(in, frames, 48000);
    HostRun run = runHost(plugin() + " --in " + in + " --out " + out + " --set 0=0.25 --set 1=0.5 --block "
        + std::to_string(block) + " --quiet");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("latency 32 samples"), std::string::npos) << run.output;

    AudioFileInfo info;
    std::vector<float> output = readOutput(out, info);
    ASSERT_EQ(info.frames, frames);
    ASSERT_EQ(info.channels, 2);
    EXPECT_EQ(info.rate, 48000);
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < 2; ++c) {
            // For the first 32 frames the delay line gives out its zeroed start. After that, frame
            // `n` is frame `n - 32` of the input, halved.
            float expected = n < 32 ? 0.0f : 0.5f * input[static_cast<std::size_t>((n - 32) * 2 + c)];
            ASSERT_EQ(output[static_cast<std::size_t>(n * 2 + c)], expected)
                << "frame " << n << " channel " << c;
        }
    }
}

// A block of 1 moves every sample across a block boundary, and 100 is a block size that is not a
// power of two.
INSTANTIATE_TEST_SUITE_P(Vst2Host, Render, ::testing::Values(1, 100, 512, 4096));

// Profiles and reference renders compare from run to run only if their
// noise does; the collection switch must not touch the sound outside valgrind.
TEST(Vst2Host, NoiseIsTheSameOnEveryRunAndItsOwnOnEachInput)
{
    // The second run differs only by `--callgrind-collect`. The two noise renders must be equal
    // sample for sample.
    const std::string first = temp("noise-1.wav"), second = temp("noise-2.wav");
    HostRun run1 = runHost(plugin() + " --noise 0.1 --rate 48000 --block 64 --out " + first);
    ASSERT_EQ(run1.status, 0) << run1.output;
    HostRun run2
        = runHost(plugin() + " --noise 0.1 --rate 48000 --block 64 --callgrind-collect --out " + second);
    ASSERT_EQ(run2.status, 0) << run2.output;

    AudioFileInfo info;
    std::vector<float> a = readOutput(first, info);
    // `--noise 0.1` at 48000 Hz gives 0.1 s, which is 4800 frames.
    ASSERT_EQ(info.frames, 4800);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> b = readOutput(second, info);
    EXPECT_EQ(a, b);

    // The plug-in passes its input on after 16 frames of latency at 0 dB.
    int equalChannels = 0;
    double sum = 0.0, low = 0.0, high = 0.0;
    // Starts past the 16 frames of latency, where the output is still silence.
    for (std::size_t n = 16; n < 4800; ++n) {
        const float left = a[n * 2], right = a[n * 2 + 1];
        equalChannels += left == right ? 1 : 0;
        sum += left + right;
        low = std::min<double>(low, std::min(left, right));
        high = std::max<double>(high, std::max(left, right));
    }
    // Fewer than 10 frames with equal left and right show that each channel gets noise of its own.
    EXPECT_LT(equalChannels, 10);
    EXPECT_GE(low, -0.5);
    EXPECT_LT(high, 0.5);
    EXPECT_LT(low, -0.49);
    EXPECT_GT(high, 0.49);
    // The mean over the 2 × 4784 = 9568 samples must be near zero, as it is for noise spread
    // evenly from -0.5 to 0.5.
    EXPECT_NEAR(sum / (2 * (4800 - 16)), 0.0, 0.02);
}

// Integer output holds full scale at most: what the plug-in puts beyond it
// comes out as full scale, never wrapped round to the other sign, and the
// host says how many samples it clipped. PCM of 16 and 24 bits, whose
// format the output takes from the input.
struct IntegerOutput : ::testing::TestWithParam<int> { };

// A peak of 0.9 times a gain of 1.5 reaches 1.35, so every sine peak goes beyond full scale and
// must come back clamped to ±1.
TEST_P(IntegerOutput, IsClippedAtFullScaleAndTheClipsCounted)
{
    const int bits = GetParam();
    const std::string in = temp("pcm" + std::to_string(bits) + "-in.wav"),
                      out = temp("pcm" + std::to_string(bits) + "-out.wav");
    // A sine of 0.9 on both channels, as integer PCM written by hand.
    const int frames = 2000, bytes = bits / 8;
    // Full scale in codes is 32768 for 16 bits and 8388608 for 24 bits. The sine is scaled by one
    // less than that, so it stays inside the positive range.
    const double top = std::ldexp(1.0, bits - 1);
    std::vector<long> codes(static_cast<std::size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        codes[static_cast<std::size_t>(n) * 2] = codes[static_cast<std::size_t>(n) * 2 + 1]
            = std::lround(0.9 * std::sin(n * 0.05) * (top - 1.0));
    }
    {
        // A 44-byte WAV header written by hand: the RIFF size is 36 plus the data bytes, then a
        // 16-byte fmt chunk of PCM, 2 channels and 44100 Hz. For 16 bits the data is 2000 × 2 × 2
        // = 8000 bytes.
        std::ofstream file(in, std::ios::binary);
        // Writes the low `size` bytes of `value`, lowest first, as WAV needs. A negative code cast
        // to unsigned keeps its two's-complement low bytes, so 3 bytes make a signed 24-bit
        // sample.
        const auto put = [&file](unsigned long value, int size) {
            for (int b = 0; b < size; ++b) {
                file.put(static_cast<char>((value >> (8 * b)) & 0xff));
            }
        };
        const unsigned long data = static_cast<unsigned long>(codes.size()) * bytes;
        file.write("RIFF", 4);
        put(36 + data, 4);
        file.write("WAVEfmt ", 8);
        put(16, 4);
        put(1, 2); // PCM
        put(2, 2);
        put(44100, 4);
        put(44100ul * 2 * bytes, 4);
        put(2ul * bytes, 2);
        put(static_cast<unsigned long>(bits), 2);
        file.write("data", 4);
        put(data, 4);
        for (long code : codes) {
            put(static_cast<unsigned long>(code), bytes);
        }
    }
    // The plug-in's gain at 0.75 is 1.5.
    HostRun run = runHost(plugin() + " --in " + in + " --out " + out + " --set 0=0.75 --quiet");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::size_t latencyAt = run.output.find("latency ");
    ASSERT_NE(latencyAt, std::string::npos) << run.output;
    // Takes the latency from the host's report, not from a fixed number, and reads the integer
    // that follows "latency ".
    const int latency = std::stoi(run.output.substr(latencyAt + 8));

    AudioFileInfo info;
    const std::vector<float> output = readOutput(out, info);
    ASSERT_EQ(info.frames, frames);
    ASSERT_EQ(info.channels, 2);
    long beyond = 0;
    for (int n = latency; n < frames; ++n) {
        for (int c = 0; c < 2; ++c) {
            // The expected sample is the input code over full scale, times 1.5, clamped to ±1. The
            // tolerance of two code steps allows for the rounding of the integer output.
            const float x = static_cast<float>(codes[static_cast<std::size_t>((n - latency) * 2 + c)] / top);
            const float y = 1.5f * x;
            beyond += y > 1.0f || y < -1.0f;
            ASSERT_NEAR(output[static_cast<std::size_t>(n * 2 + c)], std::clamp(y, -1.0f, 1.0f), 2.0 / top)
                << bits << " bits, frame " << n << " channel " << c;
        }
    }
    ASSERT_GT(beyond, 100);
    // The host's note must give exactly the number of samples beyond ±1 counted here.
    EXPECT_NE(run.output.find("note: " + std::to_string(beyond) + " samples beyond full scale"), std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Vst2Host, IntegerOutput, ::testing::Values(16, 24));

// Program 1, which the test expects to be named "Half", is saved with its gain at 0.125, both as a
// bank chunk and as a program chunk. Loading the bank must bring back program 1 as current,
// together with that value. Loading the program chunk into slot 3 must give slot 3 the name
// "Half".
TEST(Vst2Host, ChunkFilesCarryTheStateToTheNextRun)
{
    const std::string bank = temp("bank.bin"), program = temp("program.bin");
    HostRun save
        = runHost(plugin() + " --program 1 --set 0=0.125 --save-bank " + bank + " --save-program " + program);
    ASSERT_EQ(save.status, 0) << save.output;

    HostRun bankRun = runHost(plugin() + " --load-bank " + bank + " --info");
    ASSERT_EQ(bankRun.status, 0) << bankRun.output;
    EXPECT_NE(bankRun.output.find("current 1 \"Half\""), std::string::npos) << bankRun.output;
    EXPECT_NE(bankRun.output.find("0.125000"), std::string::npos) << bankRun.output;

    HostRun programRun = runHost(plugin() + " --program 3 --load-program " + program + " --info");
    ASSERT_EQ(programRun.status, 0) << programRun.output;
    EXPECT_NE(programRun.output.find("current 3 \"Half\""), std::string::npos) << programRun.output;

    // A bank is no program: the plug-in refuses and the tool says so.
    HostRun wrong = runHost(plugin() + " --load-program " + bank);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("refused the program chunk"), std::string::npos) << wrong.output;
}

// The test checks these fields of the saved program file: "CcnK" at offset 0, the plug-in id at
// offset 16 and the program name, ended by a zero, from offset 28.
TEST(Vst2Host, ProgramFilesCarryAProgramToTheNextRun)
{
    const std::string fxp = temp("program.fxp");
    HostRun save = runHost(plugin() + " --program 1 --set 0=0.125 --save-fxp " + fxp);
    ASSERT_EQ(save.status, 0) << save.output;
    std::ifstream file(fxp, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 60u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "MiTg");
    EXPECT_EQ(std::string(bytes.data() + 28), "Half");

    HostRun load = runHost(plugin() + " --program 3 --load-fxp " + fxp + " --info");
    ASSERT_EQ(load.status, 0) << load.output;
    EXPECT_NE(load.output.find("current 3 \"Half\""), std::string::npos) << load.output;
    EXPECT_NE(load.output.find("0.125000"), std::string::npos) << load.output;

    // Another plug-in's program file is not handed over.
    bytes[16] = 'X';
    std::ofstream(temp("foreign.fxp"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    HostRun foreign = runHost(plugin() + " --load-fxp " + temp("foreign.fxp"));
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.output.find("another plug-in"), std::string::npos) << foreign.output;

    // Nor is a program file cut short, at any length.
    bytes[16] = 'M';
    // The lengths cover an empty file, a file cut inside the header, a file one byte short of more
    // than the checks above need, and a file one byte short of whole. Each must be refused with
    // status 1.
    for (std::size_t length : { std::size_t { 0 }, std::size_t { 8 }, std::size_t { 59 }, bytes.size() - 1 }) {
        std::ofstream(temp("short.fxp"), std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(length));
        HostRun cut = runHost(plugin() + " --load-fxp " + temp("short.fxp"));
        EXPECT_EQ(cut.status, 1) << length;
        EXPECT_NE(cut.output.find("is not a whole program file"), std::string::npos) << length << cut.output;
    }
}

TEST(Vst2Host, InfoShowsIdentityParametersAndLatency)
{
    // With nothing but the plug-in named, the host prints its info. The defaults are expected to
    // be a gain of 0 dB and a delay of 16 samples.
    HostRun run = runHost(plugin());
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line : { "effect      TestGain", "unique id   'MiTg'", "latency     16 samples", "Gain",
             "0.00 dB", "Delay", "16 samples" }) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
}

#ifdef MIRANDEL_VEK_PLUGIN
// The latency shown is the one the plug-in reports once it runs at the
// rate asked for.
TEST(Vst2Host, InfoShowsTheLatencyOfTheRunningPlugin)
{
    // 2400 frames at 48000 Hz and 4800 frames at 96000 Hz are both 0.05 s. The reported latency
    // must follow the rate the plug-in runs at.
    for (const auto& [rate, line] : { std::pair { "48000", "latency     2400 samples" },
             std::pair { "96000", "latency     4800 samples" } }) {
        HostRun run = runHost(std::string(MIRANDEL_VEK_PLUGIN) + " --info --rate " + rate);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
}

// tools/render's two demos, rendered as it renders them, leave a decibel of
// headroom: a demo that clips sounds broken in any player.
TEST(Vst2Host, TheDemosPeakBelowMinusOneDecibel)
{
    std::string shaped;
    std::ifstream settings(MIRANDEL_DEMO_SETTINGS);
    ASSERT_TRUE(settings.good()) << MIRANDEL_DEMO_SETTINGS;
    for (std::string line; std::getline(settings, line);) {
        // Text from '#' on is dropped, and each word left in a line becomes one `--set` argument.
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string setting; words >> setting;)
            shaped += " --set " + setting;
    }
    // The first pass renders the default program, the second the shaped settings.
    for (const std::string& demo : { std::string(), shaped }) {
        const std::string out = temp("demo.wav");
        HostRun run = runHost(std::string(MIRANDEL_VEK_PLUGIN)
            + " --beat-signal 8 --tempo 120 --rate 48000 --block 256 --quiet" + demo + " --out " + out);
        ASSERT_EQ(run.status, 0) << run.output;
        AudioFileInfo info;
        const std::vector<float> samples = readOutput(out, info);
        // `--beat-signal 8` gives 8 s, which is 384000 frames at 48000 Hz.
        ASSERT_EQ(info.frames, 8 * 48000);
        float peak = 0.0f;
        for (float x : samples)
            peak = std::max(peak, std::fabs(x));
        // Below -1 dB means a peak under about 0.891.
        EXPECT_LT(20.0 * std::log10(peak), -1.0) << (demo.empty() ? "the default program" : demo);
    }
}

namespace fs = std::filesystem;

// Vek with the factory bank in its library folder, as installed: the host's
// programs are the bank's programs.
class VekLibrary : public ::testing::Test {
protected:
    // Builds the installed folder layout in a fresh folder that `mkdtemp` names. Both variables
    // point the host there, and the host inherits them because it is started with the test's
    // environment.
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "mirandel-host-library-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        const fs::path bank = root / "support" / "Quarvel" / "mirandel Banks" / "Factory Presets";
        fs::create_directories(bank);
        fs::create_directories(root / "preferences");
        for (const fs::directory_entry& entry : fs::directory_iterator(MIRANDEL_FACTORY_BANK_DIR)) {
            if (entry.path().extension() == ".fxp") {
                fs::copy_file(entry.path(), bank / entry.path().filename());
                names.push_back(entry.path().stem().string());
            }
        }
        // The plug-in's order: by name, letter case aside (the names are ASCII).
        const auto lower = [](std::string text) {
            for (char& c : text)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        // Sorted in the plug-in's order, so that the position of a name here is its program
        // number.
        std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
        ScopedEnvironment::set("MIRANDEL_APP_SUPPORT_DIR", (root / "support").string());
        ScopedEnvironment::set("MIRANDEL_PREFS_DIR", (root / "preferences").string());
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Returns `names.size()` for a name the bank does not have, which the callers assert against.
    int indexOf(const std::string& name) const
    {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    std::string bankFile(const std::string& name) const
    {
        return (root / "support" / "Quarvel" / "mirandel Banks" / "Factory Presets" / (name + ".fxp"))
            .string();
    }

    ScopedEnvironment environment { "MIRANDEL_APP_SUPPORT_DIR", "MIRANDEL_PREFS_DIR" };
    fs::path root;
    std::vector<std::string> names;
};

// The program asked for is in place before the host shows, saves or renders
// anything: the plug-in makes it on its idle side, which its own timer would
// reach only some way into the run.
TEST_F(VekLibrary, TheProgramAskedForIsInPlaceBeforeAnythingElse)
{
    // The host must already have this program in place for each of three uses: the info, the saved
    // program file, and the first frames of a render.
    const std::string name = "Telephone Band";
    const int program = indexOf(name);
    ASSERT_LT(program, static_cast<int>(names.size())) << "the factory bank has no " << name;
    const std::string vek = std::string(MIRANDEL_VEK_PLUGIN) + " --program " + std::to_string(program);

    HostRun info = runHost(vek + " --info");
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("current " + std::to_string(program) + " \"" + name + "\""), std::string::npos)
        << info.output;

    const std::string fxp = temp("asked.fxp");
    HostRun save = runHost(vek + " --save-fxp " + fxp);
    ASSERT_EQ(save.status, 0) << save.output;
    std::ifstream saved(fxp, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>() };
    ASSERT_GT(bytes.size(), 56u);
    EXPECT_EQ(std::string(bytes.data() + 28), name);

    // From the first frame on the sound is the program's: the same as the
    // startup program given the program's file before the rendering.
    const std::string asked = temp("asked.wav"), given = temp("given.wav");
    const std::string render = " --noise 1 --rate 48000 --block 256 --quiet --out ";
    // `--noise 1` at 48000 Hz gives 48000 frames. The render chosen by number must equal, to the
    // bit, the one made after loading the program's file.
    HostRun byNumber = runHost(vek + render + asked);
    ASSERT_EQ(byNumber.status, 0) << byNumber.output;
    HostRun byFile = runHost(
        std::string(MIRANDEL_VEK_PLUGIN) + " --load-fxp \"" + bankFile(name) + "\"" + render + given);
    ASSERT_EQ(byFile.status, 0) << byFile.output;
    AudioFileInfo askedInfo, givenInfo;
    const std::vector<float> a = readOutput(asked, askedInfo), b = readOutput(given, givenInfo);
    ASSERT_EQ(askedInfo.frames, 48000);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "frame " << i / 2 << " channel " << i % 2;
}

// A program the library does not have is no program change: the host says
// which program stays.
TEST_F(VekLibrary, AProgramBeyondTheBankIsReported)
{
    // One past the last program number.
    const int beyond = static_cast<int>(names.size());
    // A new instance starts with the factory's startup program.
    const std::string startup = "Init";
    const std::string at = std::to_string(indexOf(startup));
    HostRun run
        = runHost(std::string(MIRANDEL_VEK_PLUGIN) + " --program " + std::to_string(beyond) + " --info");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(
        run.output.find("asked for program " + std::to_string(beyond) + ", the plug-in stays at program " + at),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("current " + at + " \"" + startup + "\""), std::string::npos) << run.output;
}
#endif

// The generated rhythm: a beat every half second at 120 bpm, loud on the
// beat and quiet just before the next.
TEST(Vst2Host, BeatSignalPlaysOnTheBeat)
{
    const std::string out = temp("beat.wav");
    // Two seconds at 44100 Hz is 88200 frames. At 120 bpm the beats fall every 22050 frames.
    HostRun run = runHost(plugin() + " --beat-signal 2 --rate 44100 --out " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    AudioFileInfo info;
    const std::vector<float> samples = readOutput(out, info);
    ASSERT_EQ(info.frames, 88200);
    const auto peak = [&](int from, int to) {
        float p = 0.0f;
        for (int n = from; n < to; ++n)
            p = std::max(p, std::fabs(samples[static_cast<std::size_t>(n * info.channels)]));
        return p;
    };
    for (int beat = 0; beat < 4; ++beat) {
        const int at = beat * 22050 + 16; // past the plug-in's delay
        EXPECT_GT(peak(at, at + 2000), 0.1f) << beat;
        // The quiet window is the last 1050 frames before the next beat, offset by the 16 frames
        // of latency.
        EXPECT_LT(peak(at + 21000, at + 22000), 0.05f) << beat;
    }
}

TEST(Vst2Host, PrintsTheMidiThePluginSends)
{
    HostRun run
        = runHost(plugin() + " --test-signal 0.1 --out " + temp("midi.wav") + " --set 0=1 --print-midi");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("midi  frame 0: B0 07 7F"), std::string::npos) << run.output;
}

// One bad command line: its test name, the host's arguments, the exit status expected and a part
// of the message expected. In the cases below, status 2 marks a wrong command line, and status 1 a
// plug-in, file or value that the host cannot use.
struct ErrorCase {
    const char* name;
    std::string arguments;
    int status;
    const char* message;
};

struct Errors : ::testing::TestWithParam<ErrorCase> { };

TEST_P(Errors, SayWhatIsWrong)
{
    HostRun run = runHost(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status) << run.output;
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
}

// The name lambda turns each case's `name` into its test name. The parameter and program numbers
// used lie past the test plug-in's two parameters and four programs, and libc is a library that
// loads but is no plug-in.
INSTANTIATE_TEST_SUITE_P(Vst2Host, Errors,
    ::testing::Values(ErrorCase { "NoPlugin", "", 2, "name the plug-in" },
        ErrorCase { "MissingPlugin", "/nonexistent/x.so", 1, "cannot load /nonexistent/x.so" },
        ErrorCase { "NotAPlugin", "libc.so.6", 1, "cannot load" },
        ErrorCase { "ParameterIndex", plugin() + " --set 7=0.5", 1, "parameter 7 does not exist" },
        ErrorCase { "ParameterValue", plugin() + " --set 0=2", 1, "a value is a number from 0 to 1" },
        ErrorCase { "ProgramNumber", plugin() + " --program 9", 1, "program 9 does not exist" },
        ErrorCase { "OutWithoutInput", plugin() + " --out x.wav", 2, "--out needs an input" },
        ErrorCase { "TwoSignals", plugin() + " --noise 1 --test-signal 1 --out x.wav", 2, "choose one" },
        ErrorCase { "NoiseLength", plugin() + " --noise 0 --out x.wav", 2, "--noise 0: give a length" },
        ErrorCase { "Block", plugin() + " --block 0", 2, "block size" },
        ErrorCase { "UnknownOption", plugin() + " --loud", 2, "unknown option --loud" },
        ErrorCase { "MissingInput", plugin() + " --in /nonexistent.wav --out x.wav", 1,
            "cannot read /nonexistent.wav" },
        ErrorCase {
            "MissingChunk", plugin() + " --load-bank /nonexistent.bin", 1, "cannot read /nonexistent.bin" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
