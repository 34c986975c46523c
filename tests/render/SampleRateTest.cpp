// A factory program sounds the same at every rate a host runs it at, from
// 44.1 kHz up: over the same material (the same sound in time at every
// rate), the output's octave bands up to 16 kHz stay within a decibel of
// what the program gives at 48 kHz, the rate the reference renders are made
// at. The chain's constants counted in frames or in 8-frame modulation steps
// (smoothing paces, one-frame terms of the filters, the frames a voice or a
// chorus tap reads between) would otherwise stand for half the time at
// 96 kHz, and the splitter's low-pass, stepping once a frame, would move an
// octave: at 96 kHz the leak then carried the highs past the cycle shaper.
//
// Bands more than 40 dB below the loudest band of the 48 kHz output do not
// shape the sound and are not compared. Where a deviation is the design's
// own, it is allowed by name below, with its cause.
#include "tests/render/FactoryBank.h"
#include "tests/support/OctaveBands.h"
#include "tests/support/Signal.h"
#include "tools/host/HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

#if defined(MIRANDEL_VEK) && defined(MIRANDEL_FACTORY_BANK_DIR)

constexpr double kReferenceRate = 48000.0;
constexpr int kBands = 8; // octaves from 62.5 Hz up to 16 kHz
constexpr double kLowestBand = 62.5;
constexpr double kTolerance = 1.0; // dB
constexpr double kQuietBand = -40.0; // dB below the loudest band

// The rates, each with a block size of its own: the sound does not depend
// on where blocks end.
struct Rate {
    double hz;
    int block;
};
constexpr Rate kReference { kReferenceRate, 64 };
constexpr Rate kRates[] = { { 44100.0, 4096 }, { 88200.0, 37 }, { 96000.0, 333 } };

struct Material {
    const char* name;
    std::function<audio::Channel(double)> make;
};

const std::vector<Material>& materials()
{
    static const std::vector<Material> list {
        { "loop", [](double rate) { return audio::loop(rate); } },
        { "noise", [](double rate) { return audio::bandNoise(rate, static_cast<std::size_t>(1.5 * rate)); } },
        { "chord", [](double rate) { return audio::chord(rate, static_cast<std::size_t>(1.5 * rate)); } },
    };
    return list;
}

// A deviation the design makes itself, allowed up to `db` in the bands from
// lowHz up to highHz of one program on one material at the rates listed.
struct Allowance {
    const char* program;
    const char* material;
    std::vector<double> rates;
    double lowHz, highHz;
    double db;
};

const std::vector<Allowance>& allowances()
{
    static const std::vector<Allowance> list {
        // Squeezed into one period, the loop's bass cycles play more than
        // twice as fast, with the hi-hat's highs in them, read between
        // frames with nothing to stop what then lies above half the rate:
        // it folds back, and from half of 44.1 kHz (88.2 kHz is read two
        // frames at a time) onto other bands than from half of 48 kHz.
        { "Monotone Robot", "loop", { 44100.0, 88200.0 }, 1000.0, 8000.0, 2.0 },
        // On noise, whose cycles last a few frames, the voices' crossfades
        // are chosen frame by frame (how many frames ahead the next cycle
        // begins): at another rate the choices fall otherwise, as for
        // another noise, whose bands move by up to a decibel at one rate.
        { "Monotone Robot", "noise", { 44100.0, 88200.0, 96000.0 }, 62.5, 2000.0, 2.0 },
        // The wah's cutoff follows the chord's cycles in the modulation's
        // steps of 8 frames, twice as many per second at 88.2 and 96 kHz:
        // the noise its steps add under the chord, some 40 dB down, lies a
        // little lower in the upper bands.
        { "Envelope Wah", "chord", { 88200.0, 96000.0 }, 2000.0, 8000.0, 1.5 },
    };
    return list;
}

double allowed(const std::string& program, const char* material, double rate, double bandLowHz)
{
    double db = kTolerance;
    for (const Allowance& a : allowances()) {
        if (program == a.program && std::string(material) == a.material
            && std::find(a.rates.begin(), a.rates.end(), rate) != a.rates.end() && bandLowHz >= a.lowHz
            && bandLowHz < a.highHz)
            db = std::max(db, a.db);
    }
    return db;
}

// Renders the mono material on both inputs; the output's two channels.
struct Stereo {
    audio::Channel left, right;
};

Stereo renderMaterial(const std::string& program, Rate rate, const audio::Channel& in)
{
    HostedPlugin host;
    std::string error;
    Stereo out;
    if (!host.load(MIRANDEL_VEK, static_cast<float>(rate.hz), rate.block, error)
        || !host.loadProgramFile(program, error)) {
        ADD_FAILURE() << error;
        return out;
    }
    const std::size_t block = static_cast<std::size_t>(rate.block);
    out.left.resize(in.size());
    out.right.resize(in.size());
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    float* inputs[2] = { inL.data(), inR.data() };
    float* outputs[2] = { outL.data(), outR.data() };
    host.setTransport(120.0, 4, 4, true);
    host.switchOn();
    for (std::size_t done = 0; done < in.size(); done += block) {
        const std::size_t n = std::min(block, in.size() - done);
        std::copy_n(in.begin() + static_cast<long>(done), n, inL.begin());
        std::copy_n(in.begin() + static_cast<long>(done), n, inR.begin());
        host.process(inputs, outputs, static_cast<int>(n), static_cast<std::int64_t>(done));
        std::copy_n(outL.begin(), n, out.left.begin() + static_cast<long>(done));
        std::copy_n(outR.begin(), n, out.right.begin() + static_cast<long>(done));
    }
    host.switchOff();
    return out;
}

// The output's octave band levels against the input's whole power, in dB:
// the material is the same sound at every rate, so these are the program's.
std::vector<double> bandLevels(const std::string& program, Rate rate, const Material& material)
{
    const audio::Channel in = material.make(rate.hz);
    const Stereo out = renderMaterial(program, rate, in);
    const std::vector<double> input = octaveBandPowers(in, nullptr, rate.hz, kBands, kLowestBand);
    // The two channels' powers together: their mean, twice over.
    const std::vector<double> output = octaveBandPowers(out.left, &out.right, rate.hz, kBands, kLowestBand);
    double whole = 0.0;
    for (double p : input)
        whole += p;
    std::vector<double> levels;
    for (int b = 0; b < kBands; ++b)
        levels.push_back(audio::db(std::sqrt(output[b] / whole)));
    return levels;
}

struct ProgramAtEveryRate : ::testing::TestWithParam<std::string> { };

TEST_P(ProgramAtEveryRate, SoundsWithinADecibelOfTheReferenceRateInEveryOctaveBand)
{
    const std::string program = std::filesystem::path(GetParam()).stem().string();
    // Each material on a plug-in of its own; one more held at the rate keeps
    // the effect's wavetables, built once per rate, between them.
    std::vector<std::vector<double>> reference;
    {
        HostedPlugin keep;
        std::string error;
        ASSERT_TRUE(keep.load(MIRANDEL_VEK, static_cast<float>(kReference.hz), kReference.block, error))
            << error;
        for (const Material& material : materials())
            reference.push_back(bandLevels(GetParam(), kReference, material));
    }
    for (const Rate& rate : kRates) {
        HostedPlugin keep;
        std::string error;
        ASSERT_TRUE(keep.load(MIRANDEL_VEK, static_cast<float>(rate.hz), rate.block, error)) << error;
        for (std::size_t m = 0; m < materials().size(); ++m) {
            const Material& material = materials()[m];
            const std::vector<double> levels = bandLevels(GetParam(), rate, material);
            const double loudest = *std::max_element(reference[m].begin(), reference[m].end());
            std::string row;
            double worst = 0.0;
            for (int b = 0; b < kBands; ++b) {
                const double off = levels[b] - reference[m][b];
                char cell[16];
                std::snprintf(cell, sizeof cell, " %+5.1f", off);
                row += reference[m][b] < loudest + kQuietBand ? "     ." : cell;
                if (reference[m][b] < loudest + kQuietBand)
                    continue;
                worst = std::max(worst, std::fabs(off));
                EXPECT_LE(
                    std::fabs(off), allowed(program, material.name, rate.hz, kLowestBand * std::exp2(b)))
                    << program << ", " << material.name << " at " << rate.hz << " Hz, band from "
                    << kLowestBand * std::exp2(b) << " Hz";
            }
            std::printf("%-18s %-5s %6.0f Hz:%s  (dB against 48 kHz, 62.5 Hz .. 16 kHz)\n", program.c_str(),
                material.name, rate.hz, row.c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, ProgramAtEveryRate,
    ::testing::ValuesIn(factoryProgramFiles(MIRANDEL_FACTORY_BANK_DIR)),
    [](const auto& info) { return programTestName(info.param); });

#endif

} // namespace
