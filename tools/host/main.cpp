// mirandel-host: loads a VST 2 plug-in as a host does and works with it from
// the command line: identity, parameters, programs as chunks, and rendering a
// WAV file through it.

#include "framework/FxpFile.h"
#include "tools/host/AudioFile.h"
#include "tools/host/EditorWindow.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/Noise.h"
#include "tools/host/Signals.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed as it stands by -h and --help. The order it gives to set-up, showing, rendering and
// saving is the order run carries them out in.
const char* const usage = R"(Usage: mirandel-host PLUGIN [options]

Loads a VST 2 plug-in from its library (PLUGIN.so on Linux, PLUGIN.dll on
Windows) as a host of the platform does, then works with
it as the options ask, in the order below.

Set-up:
  --rate HZ              sample rate (default: the input file's; 44100 otherwise)
  --block FRAMES         block size, 1..65536 (default 512)
  --load-bank FILE       give the plug-in the bank chunk in FILE
  --program N            select program N; it is in place before anything
                         below reads, saves or renders the program
  --load-program FILE    give the current program the program chunk in FILE
  --load-fxp FILE        give the current program the chunk of the program
                         file (.fxp) FILE; its fxID must be the plug-in's id
  --set INDEX=VALUE      set parameter INDEX to VALUE (0..1); may be repeated

Showing:
  --info                 print identity, programs, parameters (name, value,
                         display, label) and latency; the default when no
                         rendering or saving is asked for

Rendering:
  --in FILE.wav          render this audio file through the plug-in
  --test-signal SECONDS  render a generated signal instead: a 440 Hz sine at
                         half of full scale on every input
  --beat-signal SECONDS  render a generated rhythm at the tempo instead: a
                         plucked tone on every beat (higher on the bar's
                         first), a hiss on every off-beat; the right input a
                         fifth above the left
  --noise SECONDS        render generated white noise instead: uniform in
                         -0.5..0.5, its own sequence on each input, the same
                         on every run
  --out FILE.wav         the rendered file (needed with --in or --test-signal;
                         the input's format, 32-bit float for a test signal);
                         integer samples beyond full scale are written as full
                         scale, and the host says how many were
  --tempo BPM            tempo the plug-in is told (default 120)
  --time-sig N/D         time signature the plug-in is told (default 4/4)
  --stopped              the transport stands still (default: it plays from 0)
  --print-midi           print the MIDI messages the plug-in sends
  --editor               show the plug-in's editor in a window of its own
                         until the window is closed; prints the editor's
                         automation (begin-edit, automate, end-edit lines)
  --editor-seconds S     with --editor: close the editor after S seconds
  --quiet                no progress line
  --callgrind-collect    count only inside the plug-in's processing call when
                         run under valgrind --tool=callgrind
                         --collect-atstart=no (as tools/profile does)

Saving (after rendering):
  --save-bank FILE       write the plug-in's bank chunk to FILE
  --save-program FILE    write the current program's chunk to FILE
  --save-fxp FILE        write the current program as a program file (.fxp)

  -h, --help             this text

Chunk files hold the bytes the plug-in gives, nothing around them. Exit status:
0 done, 1 the plug-in or a file failed, 2 the command line is wrong.
)";

// Filled by parse and read by run and render; an empty string means that option was not given.
struct Options {
    std::string plugin;
    std::optional<double> rate;
    int block = 512;
    std::string loadBank, loadProgram, saveBank, saveProgram, loadFxp, saveFxp;
    std::optional<int> program;
    std::vector<std::pair<std::string, std::string>> sets; // as given, checked once loaded
    bool info = false;
    std::string in, out;
    // Set by any of the three generated signals; beat and noise pick which one, and both false
    // means the sine.
    std::optional<double> testSeconds;
    bool beat = false;  // the generated signal is the rhythm, not the sine
    bool noise = false; // the generated signal is noise, not the sine
    double tempo = 120.0;
    int numerator = 4, denominator = 4;
    bool stopped = false, printMidi = false, quiet = false, collect = false;
    bool editor = false;
    // Stays 0 unless --editor-seconds is given, because parse stores only values above 0.
    double editorSeconds = 0.0;
};

// Status 1 is for a plug-in or file failure; the message goes to stderr after the program's name.
int fail(const std::string& message)
{
    std::fprintf(stderr, "mirandel-host: %s\n", message.c_str());
    return 1;
}

// Status 2 is for a wrong command line, and the message points to --help.
int wrongUse(const std::string& message)
{
    std::fprintf(stderr, "mirandel-host: %s\nTry 'mirandel-host --help'.\n", message.c_str());
    return 2;
}

// Accepts only when strtod uses up the whole text and the result is finite, so "1.5x", "inf" and
// "nan" fail. The empty check is needed: on "" strtod leaves end at the start, which is '\0', and
// 0 would pass.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// Decimal only, whole text, inclusive low..high. value is left unchanged on failure, and empty
// text is rejected for the same reason as in parseNumber.
bool parseInt(const std::string& text, long low, long high, int& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

// Returns 0 when the options are usable, else the exit status.
int parse(int argc, char** argv, Options& options)
{
    // Skips argv[0], the program's own name.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and advances i past it; returns false
        // when the option is the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        // Help ends the program at once with status 0, whatever else is on the line.
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "--stopped") {
            options.stopped = true;
        } else if (arg == "--print-midi") {
            options.printMidi = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--editor") {
            options.editor = true;
        } else if (arg == "--callgrind-collect") {
            options.collect = true;
        } else if (arg.rfind("--", 0) == 0) {
            if (!value(v)) {
                // The list tells a known option that lacks its value apart from an unknown option
                // standing last.
                return wrongUse(arg == "--rate" || arg == "--block" || arg == "--load-bank"
                            || arg == "--program" || arg == "--load-program" || arg == "--set"
                            || arg == "--in" || arg == "--test-signal" || arg == "--beat-signal"
                            || arg == "--noise" || arg == "--out" || arg == "--tempo" || arg == "--time-sig"
                            || arg == "--save-bank" || arg == "--save-program" || arg == "--load-fxp"
                            || arg == "--save-fxp" || arg == "--editor-seconds"
                        ? arg + " needs a value"
                        : "unknown option " + arg);
            }
            double number = 0.0;
            if (arg == "--editor-seconds") {
                if (!parseNumber(v, number) || number <= 0.0) {
                    return wrongUse("--editor-seconds " + v + ": give a time in seconds above 0");
                }
                options.editorSeconds = number;
            } else if (arg == "--rate") {
                if (!parseNumber(v, number) || number < 1.0 || number > 1536000.0) {
                    return wrongUse("--rate " + v + ": give a sample rate in Hz, 1..1536000");
                }
                options.rate = number;
            } else if (arg == "--block") {
                if (!parseInt(v, 1, 65536, options.block)) {
                    return wrongUse("--block " + v + ": give a block size of 1..65536 frames");
                }
            } else if (arg == "--load-bank") {
                options.loadBank = v;
            } else if (arg == "--program") {
                int program = 0;
                // Negative numbers are rejected here; the upper limit is checked against the
                // plug-in's program count only once it is loaded.
                if (!parseInt(v, 0, 0x7fffffff, program)) {
                    return wrongUse("--program " + v + ": give a program number from 0");
                }
                options.program = program;
            } else if (arg == "--load-program") {
                options.loadProgram = v;
            } else if (arg == "--set") {
                // Splits at the first '=', so "3=0.5" gives "3" and "0.5". Empty sides or a
                // further '=' pass here and fail the number checks in run.
                std::size_t equals = v.find('=');
                if (equals == std::string::npos) {
                    return wrongUse("--set " + v + ": write INDEX=VALUE, for example --set 0=0.5");
                }
                options.sets.emplace_back(v.substr(0, equals), v.substr(equals + 1));
            } else if (arg == "--in") {
                options.in = v;
            } else if (arg == "--test-signal" || arg == "--beat-signal" || arg == "--noise") {
                if (!parseNumber(v, number) || number <= 0.0 || number > 3600.0) {
                    return wrongUse(arg + " " + v + ": give a length in seconds, above 0 and at most 3600");
                }
                // A second generated-signal option is refused, even the same option given twice.
                if (options.testSeconds) {
                    return wrongUse("--test-signal, --beat-signal and --noise each give the input; choose one");
                }
                options.testSeconds = number;
                options.beat = arg == "--beat-signal";
                options.noise = arg == "--noise";
            } else if (arg == "--out") {
                options.out = v;
            } else if (arg == "--tempo") {
                if (!parseNumber(v, number) || number < 1.0 || number > 999.0) {
                    return wrongUse("--tempo " + v + ": give beats per minute, 1..999");
                }
                options.tempo = number;
            } else if (arg == "--time-sig") {
                std::size_t slash = v.find('/');
                // "3/4" gives numerator 3 and denominator 4, each 1..64.
                if (slash == std::string::npos || !parseInt(v.substr(0, slash), 1, 64, options.numerator)
                    || !parseInt(v.substr(slash + 1), 1, 64, options.denominator)) {
                    return wrongUse("--time-sig " + v + ": write N/D, for example 3/4");
                }
            } else if (arg == "--save-bank") {
                options.saveBank = v;
            } else if (arg == "--save-program") {
                options.saveProgram = v;
            } else if (arg == "--load-fxp") {
                options.loadFxp = v;
            } else if (arg == "--save-fxp") {
                options.saveFxp = v;
            } else {
                return wrongUse("unknown option " + arg);
            }
        } else if (options.plugin.empty()) {
            options.plugin = arg;
        } else {
            return wrongUse("one plug-in at a time: " + arg + " is a second one");
        }
    }
    if (options.plugin.empty()) {
        return wrongUse("name the plug-in to load (a VST 2 .so or .dll file)");
    }
    if (!options.in.empty() && options.testSeconds) {
        return wrongUse("--in and a generated signal both give the input; choose one");
    }
    // Compares "has an input" with "has --out", so an input without --out, or --out without an
    // input, is refused.
    if ((!options.in.empty() || options.testSeconds) != !options.out.empty()) {
        return wrongUse(options.out.empty()
                ? "rendering needs --out FILE.wav"
                : "--out needs an input: --in FILE.wav, --test-signal SECONDS or --noise SECONDS");
    }
    return 0;
}

std::string fourCC(VstInt32 id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xff);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// Prints everything from dispatcher queries and AEffect fields. Parameter values come straight
// from getParameter, while names, display text and labels come through host.text.
void printInfo(HostedPlugin& host, const std::string& path)
{
    AEffect* e = host.effect();
    static const char* const categories[] = { "unknown", "effect", "instrument", "analysis", "mastering",
        "spatialiser", "room effect", "surround effect", "restoration", "offline", "shell", "generator" };
    VstIntPtr category = host.dispatch(effGetPlugCategory);
    std::printf("plug-in     %s\n", path.c_str());
    std::printf("effect      %s\n", host.text(effGetEffectName).c_str());
    std::printf("product     %s\n", host.text(effGetProductString).c_str());
    std::printf("vendor      %s, version %ld\n", host.text(effGetVendorString).c_str(),
        static_cast<long>(host.dispatch(effGetVendorVersion)));
    std::printf("unique id   '%s' (0x%08X), plug-in version %d, VST %ld\n", fourCC(e->uniqueID).c_str(),
        static_cast<unsigned>(e->uniqueID), e->version, static_cast<long>(host.dispatch(effGetVstVersion)));
    // The bound matches the 12 names in categories; any other value prints "other".
    std::printf("category    %s\n", category >= 0 && category < 12 ? categories[category] : "other");
    std::printf("audio       %d inputs, %d outputs\n", e->numInputs, e->numOutputs);
    std::printf("latency     %d samples\n", e->initialDelay);
    std::printf("flags      %s%s%s%s%s\n", (e->flags & effFlagsHasEditor) ? " editor" : "",
        (e->flags & effFlagsCanReplacing) ? " replacing" : "",
        (e->flags & effFlagsCanDoubleReplacing) ? " double" : "",
        (e->flags & effFlagsProgramChunks) ? " program-chunks" : "",
        (e->flags & effFlagsIsSynth) ? " instrument" : "");
    // effGetProgramName names the current program, so the number and the name printed together
    // agree.
    VstIntPtr program = host.dispatch(effGetProgram);
    std::printf("programs    %d, current %ld \"%s\"\n", e->numPrograms, static_cast<long>(program),
        host.text(effGetProgramName).c_str());
    std::printf("parameters  %d\n", e->numParams);
    for (VstInt32 i = 0; i < e->numParams; ++i) {
        std::printf("  %3d  %-24s %9.6f  %s %s\n", i, host.text(effGetParamName, i).c_str(),
            static_cast<double>(e->getParameter(e, i)), host.text(effGetParamDisplay, i).c_str(),
            host.text(effGetParamLabel, i).c_str());
    }
}

// Only a plug-in flagged with effFlagsProgramChunks takes chunks. The whole file is read into
// memory and passed to effSetChunk with index 1 for a program and 0 for the bank, and a dispatcher
// result of 0 counts as refusal.
bool loadChunk(HostedPlugin& host, const std::string& file, bool program, std::string& error)
{
    const char* what = program ? "program" : "bank";
    if ((host.effect()->flags & effFlagsProgramChunks) == 0) {
        error = std::string("the plug-in does not keep its programs as chunks, so it takes no ") + what
            + " chunk";
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        error = "cannot read " + file + ": " + std::strerror(errno);
        return false;
    }
    // 256 << 20 is 268435456 bytes, 256 MiB.
    constexpr std::streamoff limit = 256 << 20;
    stream.seekg(0, std::ios::end);
    // The size comes from seeking to the end. tellg gives -1 on failure, which the check below
    // reports as empty.
    std::streamoff size = stream.tellg();
    stream.seekg(0);
    if (size <= 0 || size > limit) {
        error = file + (size <= 0 ? " is empty" : " is larger than the 256 MiB a chunk may have");
        return false;
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    if (!stream.read(bytes.data(), size)) {
        error = "cannot read " + file;
        return false;
    }
    if (host.dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(bytes.size()), bytes.data())
        == 0) {
        error = std::string("the plug-in refused the ") + what + " chunk in " + file;
        return false;
    }
    return true;
}

// Writes the chunk bytes as they are, with no header. The memory at data belongs to the plug-in,
// and index 1 asks for the current program, 0 for the bank.
bool saveChunk(HostedPlugin& host, const std::string& file, bool program, std::string& error)
{
    const char* what = program ? "program" : "bank";
    void* data = nullptr;
    VstIntPtr size = host.dispatch(effGetChunk, program ? 1 : 0, 0, &data);
    if (data == nullptr || size <= 0) {
        error = std::string("the plug-in gave no ") + what + " chunk";
        return false;
    }
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    // The flush is checked so that a failed write is reported here, not lost when the stream
    // closes.
    if (!stream || !stream.write(static_cast<const char*>(data), size) || !stream.flush()) {
        error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    std::printf("saved %s chunk, %ld bytes: %s\n", what, static_cast<long>(size), file.c_str());
    return true;
}

// Always saves the current program (index 1). Its chunk, name and the plug-in's unique ID go to
// FxpFile_c::writeFile, which takes the size as an int, hence the 0x7fffffff cap.
bool saveFxp(HostedPlugin& host, const std::string& file, std::string& error)
{
    void* data = nullptr;
    const VstIntPtr size = host.dispatch(effGetChunk, 1, 0, &data);
    if (data == nullptr || size <= 0 || size > 0x7fffffff) {
        error = "the plug-in gave no program chunk";
        return false;
    }
    // Hosts give at least this much for a program name.
    char name[256] = {};
    host.dispatch(effGetProgramName, 0, 0, name);
    // Forcing the last byte to 0 keeps the name terminated even if the plug-in fills the whole
    // buffer.
    name[sizeof(name) - 1] = 0;
    if (!FxpFile_c::writeFile(
            Tool::Disk::Path_c(file), host.effect()->uniqueID, name, data, static_cast<int>(size))) {
        error = "cannot write " + file;
        return false;
    }
    std::printf("saved program file, %ld bytes of chunk: %s\n", static_cast<long>(size), file.c_str());
    return true;
}

// Prints a rendering progress line on stderr. On a terminal the line is redrawn in place at most
// every 200 ms. Otherwise a new line is printed at each step of ten percent.
struct Progress {
    // No default: render sets it by aggregate initialization, true only for renders longer than 5
    // s of audio without --quiet.
    bool shown;
    bool terminal = isatty(STDERR_FILENO) != 0;
    int lastPercent = -1;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();

    void update(std::int64_t done, std::int64_t total, double rate)
    {
        if (!shown) {
            return;
        }
        // Integer percentage, e.g. 22050 of 441000 frames gives 5. total is above zero whenever
        // shown is set, since it must exceed 5 s of frames.
        int percent = static_cast<int>(100 * done / total);
        auto now = std::chrono::steady_clock::now();
        // Off a terminal a line is due when the tens digit changes. Since -1 / 10 is 0 in C++, the
        // first such line comes at 10%, not 0%.
        bool due = terminal ? now - last >= std::chrono::milliseconds(200) : percent / 10 != lastPercent / 10;
        // The final call, with done equal to total, prints unless 100% was already shown, and ends
        // the line with a newline.
        if (percent == lastPercent || (!due && done < total)) {
            return;
        }
        std::fprintf(stderr, "%srendering %3d%%  %.1f of %.1f s%s", terminal ? "\r" : "", percent,
            static_cast<double>(done) / rate, static_cast<double>(total) / rate,
            terminal && done < total ? "" : "\n");
        lastPercent = percent;
        last = now;
    }
};

// `input` is null when a test signal is rendered.
int render(HostedPlugin& host, const Options& options, AudioReader* input, const AudioFileInfo& inputInfo,
    double rate)
{
    // Each pass fills one block of per-channel input, from the file or a generator, and runs
    // host.process. The outputs are interleaved into the writer and the plug-in's MIDI is drained.
    // Returns 0, or 1 on a failure or on non-finite output.
    AEffect* e = host.effect();
    const int inputs = e->numInputs, outputs = e->numOutputs;
    if (outputs <= 0) {
        return fail("the plug-in has no outputs to render");
    }
    // A generated signal counts as a one-channel source; fileChannels then only sizes the shared
    // interleaved buffer.
    const int fileChannels = input != nullptr ? inputInfo.channels : 1;
    const std::int64_t total = input != nullptr
        ? static_cast<std::int64_t>(inputInfo.frames)
        : static_cast<std::int64_t>(std::llround(*options.testSeconds * rate));
    AudioWriter output;
    std::string error;
    // The file's rate is rounded to whole Hz. It has one channel per plug-in output and copies the
    // input's encoding, or is float WAV for a generated signal.
    if (!output.open(options.out, static_cast<int>(std::lround(rate)), outputs,
            input != nullptr ? inputInfo.encoding : AudioWriter::kFloatWav, error)) {
        return fail("cannot write " + options.out + ": " + error);
    }

    const std::size_t block = static_cast<std::size_t>(options.block);
    // At least one input buffer is made, so the pointer array is never empty, even for a plug-in
    // without inputs.
    std::vector<std::vector<float>> in(
        static_cast<std::size_t>(std::max(inputs, 1)), std::vector<float>(block));
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(block));
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in) {
        inPointers.push_back(channel.data());
    }
    for (auto& channel : out) {
        outPointers.push_back(channel.data());
    }
    // The same buffer holds fileChannels-wide input frames and then outputs-wide output frames, so
    // it is sized for the wider.
    std::vector<float> interleaved(block * static_cast<std::size_t>(std::max(fileChannels, outputs)));
    std::int64_t nonFinite = 0;
    Progress progress { !options.quiet && total > static_cast<std::int64_t>(5.0 * rate) };
    std::vector<Noise> noise;
    // One generator per input, built from the channel index, so each input gets its own sequence.
    for (int c = 0; c < inputs; ++c) {
        noise.emplace_back(static_cast<unsigned>(c));
    }

    // Collection and transport are set before switchOn and the first process call.
    host.collectInProcess(options.collect);
    host.setTransport(options.tempo, options.numerator, options.denominator, !options.stopped);
    host.switchOn();
    // The last block is shorter: 1000 frames in blocks of 512 gives 512 and then 488.
    for (std::int64_t done = 0; done < total;) {
        const int frames
            = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(block), total - done));
        if (input != nullptr) {
            // The frame count came from the file's own header, so a short read is treated as a
            // failure.
            if (!input->read(interleaved.data(), frames)) {
                return fail("cannot read " + options.in + ": it ended early");
            }
            for (int c = 0; c < inputs; ++c) {
                // A mono file feeds every input; inputs beyond the file's channels get silence.
                const int source = fileChannels == 1 ? 0 : c;
                for (int n = 0; n < frames; ++n) {
                    in[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)] = source < fileChannels
                        ? interleaved[static_cast<std::size_t>(n * fileChannels + source)]
                        : 0.0f;
                }
            }
        } else if (options.beat) {
            for (int c = 0; c < inputs; ++c) {
                for (int n = 0; n < frames; ++n) {
                    in[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)]
                        = beatSample(done + n, c, rate, options.tempo, options.numerator);
                }
            }
        } else if (options.noise) {
            for (int c = 0; c < inputs; ++c) {
                for (int n = 0; n < frames; ++n) {
                    in[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)]
                        = noise[static_cast<std::size_t>(c)].next();
                }
            }
        } else {
            for (int n = 0; n < frames; ++n) {
                const float sample = testToneSample(done + n, rate);
                for (int c = 0; c < inputs; ++c) {
                    in[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)] = sample;
                }
            }
        }
        // done is the position of the block's first frame.
        host.process(inPointers.data(), outPointers.data(), frames, done);
        for (int c = 0; c < outputs; ++c) {
            for (int n = 0; n < frames; ++n) {
                float sample = out[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)];
                // NaN or infinity becomes 0 and is counted, so the file stays complete but the run
                // ends with status 1.
                if (!std::isfinite(sample)) {
                    ++nonFinite;
                    sample = 0.0f;
                }
                interleaved[static_cast<std::size_t>(n * outputs + c)] = sample;
            }
        }
        if (!output.write(interleaved.data(), frames, error)) {
            return fail("cannot write " + options.out + ": " + error);
        }
        // MIDI is taken every block even without --print-midi, so the host's store is emptied each
        // block.
        for (const HostedPlugin::MidiMessage& message : host.takeMidi()) {
            if (options.printMidi) {
                std::printf("midi  frame %lld: %02X %02X %02X\n", static_cast<long long>(message.frame),
                    message.bytes[0], message.bytes[1], message.bytes[2]);
            }
        }
        done += frames;
        progress.update(done, total, rate);
    }
    // The plug-in is switched off before the file's header is finished and before the summary is
    // printed.
    host.switchOff();
    if (!output.finish(error)) {
        return fail("cannot finish " + options.out + ": " + error);
    }
    std::printf(
        "rendered %lld frames (%.3f s) at %.0f Hz in blocks of %d, %d in, %d out, latency %d samples: %s\n",
        static_cast<long long>(total), static_cast<double>(total) / rate, rate, options.block, inputs,
        outputs, e->initialDelay, options.out.c_str());
    // Clipping is only noted; it does not change the exit status.
    if (output.clipped() > 0) {
        std::fprintf(stderr,
            "mirandel-host: note: %lld samples beyond full scale were written as full scale: %s holds integer "
            "samples\n",
            static_cast<long long>(output.clipped()), options.out.c_str());
    }
    if (host.droppedMidi() > 0) {
        std::fprintf(stderr, "mirandel-host: %zu MIDI messages beyond %zu in one block were not kept\n",
            host.droppedMidi(), HostedPlugin::kMaxMidi);
    }
    // The non-finite count turns a finished, fully written render into status 1.
    if (nonFinite > 0) {
        std::fprintf(stderr,
            "mirandel-host: the plug-in produced %lld samples that were not numbers; written as 0\n",
            static_cast<long long>(nonFinite));
        return 1;
    }
    return 0;
}

int run(const Options& options)
{
    // Runs the stages in the usage text's order: set-up on the loaded plug-in, then info, editor,
    // rendering and saving. The first failure returns its status.
    AudioFileInfo inputInfo;
    AudioReader reader;
    AudioReader* input = nullptr;
    if (!options.in.empty()) {
        std::string error;
        if (!reader.open(options.in, inputInfo, error)) {
            return fail("cannot read " + options.in + ": " + error);
        }
        input = &reader;
    }
    // The rate comes from --rate, else from the input file, else 44100 Hz.
    const double rate = options.rate ? *options.rate : (input != nullptr ? inputInfo.rate : 44100.0);
    // A mismatch is only noted; the samples are used as they are and the output carries the
    // rendering rate.
    if (input != nullptr && options.rate && std::lround(*options.rate) != inputInfo.rate) {
        std::fprintf(stderr, "mirandel-host: note: %s is at %d Hz; rendering at %.0f Hz without resampling\n",
            options.in.c_str(), inputInfo.rate, rate);
    }

    HostedPlugin host;
    std::string error;
    if (!host.load(options.plugin, static_cast<float>(rate), options.block, error)) {
        return fail(error);
    }
    AEffect* e = host.effect();
    // The bank is loaded before --program, so the program number selects within the loaded bank.
    if (!options.loadBank.empty() && !loadChunk(host, options.loadBank, false, error)) {
        return fail(error);
    }
    if (options.program) {
        // The number can only be checked against numPrograms now that the plug-in is loaded.
        if (*options.program >= e->numPrograms) {
            return fail("program " + std::to_string(*options.program) + " does not exist: the plug-in has "
                + std::to_string(e->numPrograms) + " programs, 0.." + std::to_string(e->numPrograms - 1));
        }
        host.dispatch(effBeginSetProgram);
        host.dispatch(effSetProgram, 0, *options.program);
        host.dispatch(effEndSetProgram);
        // A plug-in may make a program change on its idle side, whose own
        // timer would come at some point of the rendering: the host's idle
        // call makes it now, before anything reads, saves or renders it.
        host.dispatch(effIdle);
        // Read back because the plug-in may not follow the request; that is a note, not a failure.
        const VstIntPtr now = host.dispatch(effGetProgram);
        if (now != *options.program) {
            std::fprintf(stderr,
                "mirandel-host: note: asked for program %d, the plug-in stays at program %ld\n",
                *options.program, static_cast<long>(now));
        }
    }
    // Program chunks and program files go into whatever program is current after --program.
    if (!options.loadProgram.empty() && !loadChunk(host, options.loadProgram, true, error)) {
        return fail(error);
    }
    if (!options.loadFxp.empty() && !host.loadProgramFile(options.loadFxp, error)) {
        return fail(error);
    }
    // Parameters are set last in set-up, so they override anything a chunk or program file set.
    // The index is checked first: "7=0.5" fails when the plug-in has 4 parameters.
    for (const auto& [indexText, valueText] : options.sets) {
        int index = 0;
        double value = 0.0;
        if (!parseInt(indexText, 0, 0x7fffffff, index) || index >= e->numParams) {
            return fail("--set " + indexText + "=" + valueText + ": parameter " + indexText
                + " does not exist; the plug-in has " + std::to_string(e->numParams) + " parameters, 0.."
                + std::to_string(e->numParams - 1));
        }
        if (!parseNumber(valueText, value) || value < 0.0 || value > 1.0) {
            return fail("--set " + indexText + "=" + valueText + ": a value is a number from 0 to 1");
        }
        e->setParameter(e, index, static_cast<float>(value));
    }
    const bool rendering = !options.out.empty();
    // The latency a plug-in reports may depend on the rate, which it takes
    // when it is switched on: what a host shows is read after that.
    host.switchOn();
    // Info prints when asked for, or when no rendering, editor or saving would give any other
    // output.
    if (options.info
        || (!rendering && !options.editor && options.saveBank.empty() && options.saveProgram.empty()
            && options.saveFxp.empty())) {
        printInfo(host, options.plugin);
    }
    if (options.editor) {
        host.setPrintEdits(true);
        // The editor runs before rendering, with its edits printed only while it is shown; a
        // nonzero status ends the run.
        if (int status = showEditor(host, options.editorSeconds); status != 0) {
            return status;
        }
        host.setPrintEdits(false);
    }
    if (rendering) {
        int status = render(host, options, input, inputInfo, rate);
        if (status != 0) {
            return status;
        }
    }
    // Saves come after rendering, so they hold the plug-in's state as processing left it.
    if (!options.saveBank.empty() && !saveChunk(host, options.saveBank, false, error)) {
        return fail(error);
    }
    if (!options.saveProgram.empty() && !saveChunk(host, options.saveProgram, true, error)) {
        return fail(error);
    }
    if (!options.saveFxp.empty() && !saveFxp(host, options.saveFxp, error)) {
        return fail(error);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // parse returns 0 or an exit status; help has already exited inside parse.
    if (int status = parse(argc, argv, options); status != 0) {
        return status;
    }
    return run(options);
}
