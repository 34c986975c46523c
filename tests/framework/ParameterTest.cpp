/*
 * Tests Parameter_c, and CodedEnuData_c at the end, by creating parameters of each type and
 * checking what they read back. Each test builds a Single, which hands the parameter a ParaSpec_c
 * of its own; the create calls then fill that description and set the value. The groups cover the
 * value-to-normalised mapping over linear and warped ranges, the display text of each type, volume
 * gain and host points between steps, enumeration lookup through older item lists, private bounds
 * narrowed for one parameter of a ParaSet_c, stored texts, paths and float arrays, and packed item
 * tables.
 */
#include "framework/CodedEnuData.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// One parameter with a description of its own, as set 0 of a table holds it.
struct Single {
    // Declared before the parameter, so it is destroyed after it and outlives the parameter; the
    // parameter only receives its address.
    ParaSpec_c spec;
    Parameter_c para;
    // Every create call below fills the description through this pointer;
    // NoDescriptionReadsNeutral shows what a parameter reads without one.
    Single() { para.setParaSpecPtr(&spec); }
    // The destructor body runs before the members are destroyed, so the description still exists
    // while deleteParaSpecPtrDerived runs.
    ~Single() { para.deleteParaSpecPtrDerived(); }
};

// ---- normalised mapping ----

struct RangeCase {
    // Becomes the test's name suffix through the lambda given to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    int low, high;
    float logFactor;
};

class NormalisedMapping : public testing::TestWithParam<RangeCase> {};

// Every value survives value -> normalised -> value, so a host that echoes a
// normalised value back never moves a parameter.
TEST_P(NormalisedMapping, EveryValueComesBack)
{
    const RangeCase& c = GetParam();
    Single s;
    s.para.createNum("n", "", c.logFactor, c.low, c.high, 0, c.low, 0);
    // Keeps the walk near 2000 values. Ranges up to 2000 wide visit every value, while "wide",
    // 40000 wide, steps by 40000 / 2000 + 1 = 21 and checks 1905 values.
    const int stride = (c.high - c.low) / 2000 + 1;
    for (int v = c.low; v <= c.high; v += stride) {
        s.para.setVal(v);
        const float x = s.para.getFl01();
        ASSERT_GE(x, 0.0f) << v;
        ASSERT_LE(x, 1.0f) << v;
        // A host shows -0 as "-0.000000".
        ASSERT_FALSE(std::signbit(x)) << v;
        // A fresh parameter starts on c.low, so for every v above c.low a matching read-back shows
        // that setFl01 moved the value there.
        Single back;
        back.para.createNum("n", "", c.logFactor, c.low, c.high, 0, c.low, 0);
        back.para.setFl01(x);
        ASSERT_EQ(back.para.getVal(), v) << "normalised " << x;
    }
}

// Inputs outside 0..1 and NaN land on the ends, never outside the range.
TEST_P(NormalisedMapping, OutsideInputsLandOnTheEnds)
{
    const RangeCase& c = GetParam();
    Single s;
    // Starts on the high end, so the first inputs, which belong on the low end, have to move the
    // value.
    s.para.createNum("n", "", c.logFactor, c.low, c.high, 0, c.high, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int expected;
    } inputs[] = {{-0.5f, c.low}, {-inf, c.low}, {nan, c.low}, {1.5f, c.high}, {inf, c.high}, {0.0f, c.low},
        {1.0f, c.high}};
    for (const auto& in : inputs) {
        s.para.setFl01(in.x);
        EXPECT_EQ(s.para.getVal(), in.expected) << in.x;
        // After NaN and the infinities, the normalised value read back must still be finite.
        EXPECT_TRUE(std::isfinite(s.para.getFl01())) << in.x;
    }
}

// A logFactor of 0 is the linear mapping. The log cases use positive and negative factors, and
// 0.005 sits just off zero.
INSTANTIATE_TEST_SUITE_P(Ranges, NormalisedMapping,
    testing::Values(RangeCase{"unit", 0, 1, 0.0f}, RangeCase{"percent", 0, 100, 0.0f},
        RangeCase{"signed", -13, 26, 0.0f}, RangeCase{"pitch", 4153, 4662, 0.0f},
        RangeCase{"negative", -500, -20, 0.0f}, RangeCase{"wide", -20000, 20000, 0.0f},
        RangeCase{"logUp", 1, 20000, 4.0f}, RangeCase{"logDown", 0, 1000, -3.0f},
        RangeCase{"logSigned", -48, 48, 2.0f}, RangeCase{"tinyFactor", 0, 100, 0.005f}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(NormalisedMapping, EmptyRangeStaysOnItsValue)
{
    Single s;
    // A range of one value, 7..7: every input, NaN included, keeps 7, the normalised value reads 0
    // and the default reads 0.5.
    s.para.createNum("n", "", 0.0f, 7, 7, 0, 7, 0);
    for (float x : {0.0f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        s.para.setFl01(x);
        EXPECT_EQ(s.para.getVal(), 7);
        EXPECT_EQ(s.para.getFl01(), 0.0f);
    }
    EXPECT_EQ(s.para.getDef(), 0.5f);
}

TEST(NormalisedMapping, KnownPoints)
{
    Single s;
    s.para.createNum("n", "", 0.0f, -13, 26, 0, 0, 0);
    s.para.setFl01(0.0f);
    EXPECT_EQ(s.para.getVal(), -13);
    s.para.setFl01(1.0f);
    EXPECT_EQ(s.para.getVal(), 26);

    Single warped;
    // A factor of 4 over 0..1000 warps the mapping so that the normalised middle gives a value
    // under 200, while a default of 0 still maps to normalised 0.
    warped.para.createNum("n", "", 4.0f, 0, 1000, 0, 0, 0);
    warped.para.setFl01(0.5f);
    EXPECT_LT(warped.para.getVal(), 200); // well below the middle
    EXPECT_NEAR(warped.para.getDef(), 0.0f, 1e-6f);

    Single pitch;
    // One decimal divides the value by 10, so 4400 reads 440.0 Hz. The default's normalised
    // position is (4400 - 4153) / (4662 - 4153) = 247 / 509, about 0.485.
    pitch.para.createNum("Pitch", "Hz", 0.0f, 4153, 4662, 1, 4400, 0);
    EXPECT_FLOAT_EQ(pitch.para.getFl(), 440.0f);
    EXPECT_NEAR(pitch.para.getDef(), (4400.0f - 4153.0f) / 509.0f, 1e-6f);
    pitch.para.setFl01(1.0f);
    EXPECT_EQ(pitch.para.getVal(), 4662);
}

TEST(NormalisedMapping, StepIsOneValue)
{
    Single s;
    s.para.createNum("n", "", 0.0f, 0, 100, 0, 0, 0);
    // Pins one step on 0..100 at 0.01001 in each direction, the same from value 0 as from value
    // 50.
    EXPECT_NEAR(s.para.getStepChangeFl(1), 0.01001f, 1e-7f);
    EXPECT_NEAR(s.para.getStepChangeFl(-1), -0.01001f, 1e-7f);
    s.para.setVal(50);
    EXPECT_NEAR(s.para.getStepChangeFl(1), 0.01001f, 1e-6f);
    EXPECT_EQ(s.para.getVal(), 50); // measuring leaves the value
    EXPECT_NEAR(s.para.getFl01(), 0.5f, 1e-7f);
}

TEST(NormalisedMapping, NoDescriptionReadsNeutral)
{
    // No setParaSpecPtr call, so both writes are dropped and every read gives a neutral value: 0,
    // unity gain, a default of 0.5 and the text "Error!".
    Parameter_c p;
    p.setFl01(0.7f);
    p.setVal(3);
    EXPECT_EQ(p.getVal(), 0);
    EXPECT_EQ(p.getFl01(), 0.0f);
    EXPECT_EQ(p.getVol(), 1.0f);
    EXPECT_EQ(p.getDef(), 0.5f);
    Qua::String_c text;
    p.getDisplay(text);
    EXPECT_EQ(text, "Error!");
    EXPECT_EQ(p.getStepChangeFl(1), 0.0f);
}

// ---- display texts ----

struct DisplayCase {
    const char* what;
    // Builds the description on the fresh Single before the case's value is written.
    std::function<void(Parameter_c&)> make;
    int value;
    const char* expected;
};

class Display : public testing::TestWithParam<DisplayCase> {};

TEST_P(Display, ShowsTheValue)
{
    const DisplayCase& c = GetParam();
    Single s;
    c.make(s.para);
    // The value is written with setValue here, not with setVal as elsewhere.
    s.para.setValue(c.value);
    Qua::String_c text;
    s.para.getDisplay(text);
    EXPECT_EQ(text, c.expected) << c.what;
}

void pitchNum(Parameter_c& p)
{
    p.createNum("Pitch", "Hz", 0.0f, 4153, 4662, 1, 4400, 0);
}
void plainNum(Parameter_c& p)
{
    p.createNum("n", "", 0.0f, -100000, 100000, 0, 0, 0);
}
void percentNum(Parameter_c& p)
{
    p.createNum("n", "%", 0.0f, 0, 100, 2, 0, 0);
}
void fineNum(Parameter_c& p)
{
    p.createNum("n", "", 0.0f, -100000, 100000, 3, 0, 0);
}
void cutNum(Parameter_c& p)
{
    p.createNum("n", "", 0.0f, -100000, 100000, 3, 0, 3);
}
void infiniteNum(Parameter_c& p)
{
    p.createNum("n", "", 0.0f, 0, 10, 0, 5, 0);
    // The flags are set on the description after creation. With both set, the lowest value shows
    // "-oo", the highest "oo", and values between still show as numbers.
    p.getSpec()->flags.set(ParaSpec_c::MinusInfinity | ParaSpec_c::Infinity);
}
void volume(Parameter_c& p)
{
    // -24..6 dB with the last argument true gives values -121..30, one value per 0.2 dB: -24 / 0.2
    // = -120, and -121 below it is silence.
    p.createVolume("Level", -24, 6, 0, true);
}
void note0(Parameter_c& p)
{
    p.createNote("Key", 0, 128, 0, 60);
}
void noteNumber(Parameter_c& p)
{
    p.createNote("Key", 0, 128, 0, 60);
    // Clearing NoteName after createNote makes a note show as its number, 61 instead of "C#3".
    p.getSpec()->flags.clear(ParaSpec_c::NoteName);
}
void note2(Parameter_c& p)
{
    // Two decimals put cents in the value. 6050 is note 60 plus 50 cents, shown "C3 50c"; 7105 is
    // note 71 plus 5 cents, shown "B3 05c".
    p.createNote("Key", 0, 12799, 2, 6000);
}
void channel(Parameter_c& p)
{
    // The top value, 16, shows "all"; the others show the channel counted from one in two digits,
    // so 0 shows "01".
    p.createChannel("Channel", 0, 16, 0);
}
void pan(Parameter_c& p)
{
    // Defined through the description's def with type Pan, as no create helper is used.
    p.getSpec()->def("Pan", "%", ParaType_t::Pan, -100, 100, 0, 0);
}
void onOff(Parameter_c& p)
{
    p.createOnOff("Power", 0);
}
void infiniteEnu(Parameter_c& p)
{
    // Three items of width four, with default 1, "1/2 ". With the infinity flags, value 2 shows
    // "oo" instead of "1/1 ", and value 7 is first pulled into the range, to 2.
    p.createEnu("Rate", "", 0, 2, 4, 1, "1/4 1/2 1/1 ", nullptr);
    p.getSpec()->flags.set(ParaSpec_c::MinusInfinity | ParaSpec_c::Infinity);
}
void charPtrLeaf(Parameter_c& p)
{
    // With both flags on, the display drops the folders and the extension; charPtrWhole, with both
    // off, shows the text as given.
    p.createCharPtr("File", true, true, "presets/bank/warm pad.fxp");
}
void charPtrWhole(Parameter_c& p)
{
    p.createCharPtr("File", false, false, "presets/bank/warm pad.fxp");
}
void charPtrEmpty(Parameter_c& p)
{
    p.createCharPtr("File", true, true, nullptr);
}
void stringLeaf(Parameter_c& p)
{
    // With only the first flag on, the display keeps the last path part with its extension,
    // "c.txt".
    p.createString("Name", true, false);
    p.setString("a/b/c.txt");
}
void enuNoItems(Parameter_c& p)
{
    // An enumeration made by def alone has no item text, so its display is "Error!".
    p.getSpec()->def("Broken", "", ParaType_t::Enu, 0, 3, 0, 4);
}

// The volume cases pin the decimal rule: one decimal shows down to -49, which is -9.8 dB, while
// -55, which is -11 dB, shows whole decibels. Among plain numbers, 1234 shows "1.234", while 1000
// and -1234 show as integers.
INSTANTIATE_TEST_SUITE_P(Texts, Display,
    testing::Values(DisplayCase{"one decimal", pitchNum, 4400, "440.0"},
        DisplayCase{"thousands", plainNum, 1234, "1.234"}, DisplayCase{"a thousand", plainNum, 1000, "1000"},
        DisplayCase{"negative integer", plainNum, -1234, "-1234"},
        DisplayCase{"percent of two decimals", percentNum, 5, "5"},
        DisplayCase{"three decimals", fineNum, 12345, "12.345"},
        DisplayCase{"small negative keeps its sign", fineNum, -5, "-0.005"},
        DisplayCase{"negative decimals", fineNum, -12345, "-12.345"},
        DisplayCase{"cut to its length", cutNum, 12345, "12."},
        DisplayCase{"cut keeps the minus", cutNum, -12345, "-12."},
        DisplayCase{"lowest is minus infinity", infiniteNum, 0, "-oo"},
        DisplayCase{"highest is infinity", infiniteNum, 10, "oo"},
        DisplayCase{"between infinities", infiniteNum, 4, "4"},
        DisplayCase{"volume minus infinity", volume, -121, "-oo"},
        DisplayCase{"volume top", volume, 30, "6.0"}, DisplayCase{"volume zero", volume, 0, "0.0"},
        DisplayCase{"volume fraction", volume, -7, "-1.4"},
        DisplayCase{"volume small fraction", volume, -3, "-0.6"},
        DisplayCase{"volume last fraction", volume, -49, "-9.8"},
        DisplayCase{"volume whole decibels", volume, -55, "-11"},
        DisplayCase{"volume up", volume, 12, "2.4"}, DisplayCase{"note C3", note0, 60, "C3"},
        DisplayCase{"note C-2", note0, 0, "C-2"}, DisplayCase{"note sharp", note0, 61, "C#3"},
        DisplayCase{"note all", note0, 128, "all"}, DisplayCase{"note number", noteNumber, 61, "61"},
        DisplayCase{"note cents", note2, 6050, "C3 50c"}, DisplayCase{"note cents B", note2, 7105, "B3 05c"},
        DisplayCase{"channel one", channel, 0, "01"}, DisplayCase{"channel all", channel, 16, "all"},
        DisplayCase{"channel ten", channel, 9, "10"}, DisplayCase{"pan left", pan, -30, "30% L"},
        DisplayCase{"pan right", pan, 30, "  30% R"}, DisplayCase{"pan centre", pan, 0, "< C >"},
        DisplayCase{"on", onOff, 1, "On "}, DisplayCase{"off", onOff, 0, "Off"},
        DisplayCase{"enumeration item", infiniteEnu, 1, "1/2 "},
        DisplayCase{"enumeration infinity wins", infiniteEnu, 2, "oo"},
        DisplayCase{"enumeration minus infinity", infiniteEnu, 0, "-oo"},
        DisplayCase{"enumeration outside is pulled in", infiniteEnu, 7, "oo"},
        DisplayCase{"enumeration without items", enuNoItems, 1, "Error!"},
        DisplayCase{"file leaf without extension", charPtrLeaf, 0, "warm pad"},
        DisplayCase{"file as it stands", charPtrWhole, 0, "presets/bank/warm pad.fxp"},
        DisplayCase{"no file", charPtrEmpty, 0, ""}, DisplayCase{"string leaf", stringLeaf, 0, "c.txt"}));

TEST(Volume, GainFollowsTheValue)
{
    Single s;
    volume(s.para);
    // -120 is -24 dB at 0.2 dB a step, so -121 is the extra silent step that the last createVolume
    // argument adds.
    EXPECT_EQ(s.para.getLowValue(), -121);
    EXPECT_EQ(s.para.getHighValue(), 30);
    EXPECT_EQ(s.para.getVal(), 0);
    EXPECT_FLOAT_EQ(s.para.getVol(), 1.0f);
    s.para.setVal(-121);
    EXPECT_EQ(s.para.getVol(), 0.0f);
    s.para.setVal(-120);
    EXPECT_GT(s.para.getVol(), 0.0f);
    s.para.setVal(30);
    // 30 is +6 dB, about 1.995 in gain, which is within tolerance of 2; 5 is +1 dB, and 10^(1/20)
    // is about 1.122.
    EXPECT_NEAR(s.para.getVol(), 2.0f, 1e-5f);
    s.para.setVal(5);
    EXPECT_NEAR(s.para.getVol(), 1.122f, 1e-3f);

    Single plain;
    plain.para.createVolume("Level", -24, 6, 0, false);
    // Without the silent flag the range starts at -120, and its lowest value is still audible.
    EXPECT_EQ(plain.para.getLowValue(), -120);
    plain.para.setVal(-120);
    EXPECT_GT(plain.para.getVol(), 0.0f);
}

// A host's normalised value between two steps keeps the step as the value,
// and as what the host reads back, shows and stores; the gain follows the
// host's point on a line between the two steps' gains. On a step, or a
// value a host gives back as it read it, the gain is the step's own; the
// silent bottom step stays silent and nothing below the first audible step
// leads down toward it.
TEST(Volume, AHostPointBetweenStepsMovesTheGainNotTheStep)
{
    const int low = -121;
    const float range = 151.0f; // -121..30
    // Turns a position on the value scale into a normalised input: point(10.5) = (10.5 + 121) /
    // 151, about 0.871.
    const auto point = [&](double at) { return static_cast<float>((at - low) / range); };
    Single read;
    volume(read.para);
    read.para.setVal(7);
    // The normalised value a host reads for step 7, later fed back unchanged.
    const float readBack = read.para.getFl01();
    const struct {
        const char* name;
        float x;
        int val; // the step kept
        int below; // the gain lies between this step's and the next one's
        // How far the point lies from below toward below + 1. At 10.95 the kept value is 11 while
        // below is 10 with share 0.95; at -3.5 the kept value is -3 while below is -4.
        float share;
    } cases[] = {
        { "half way", point(10.5), 10, 10, 0.5f },
        { "short of the next step", point(10.95), 11, 10, 0.95f },
        { "just past a step", point(11.05), 11, 11, 0.05f },
        { "below zero", point(-3.5), -3, -4, 0.5f },
        { "on a step", point(10.0), 10, 10, 0.0f },
        { "a step read back", readBack, 7, 7, 0.0f },
        { "top", 1.0f, 30, 30, 0.0f },
        { "first audible step, and below it", point(-120.5), -120, -120, 0.0f },
        { "silent bottom step", point(-120.95), -121, -121, 0.0f },
    };
    for (const auto& c : cases) {
        // A fresh parameter for each case, so no between-point from an earlier case remains.
        Single s;
        volume(s.para);
        s.para.setFl01(c.x);
        EXPECT_EQ(s.para.getVal(), c.val) << c.name;
        const Parameter_c::Between_t b = s.para.getBetween();
        EXPECT_EQ(b.step, c.below) << c.name;
        EXPECT_NEAR(b.share, c.share, 1e-4f) << c.name;
        // A second parameter put on the same step by setVal gives the reference reads for a plain
        // step.
        Single steps;
        volume(steps.para);
        steps.para.setVal(c.val);
        // The step is what is read, shown and stored.
        EXPECT_EQ(s.para.getFl01(), steps.para.getFl01()) << c.name;
        EXPECT_EQ(s.para.getVol(), steps.para.getVol()) << c.name;
        Qua::String_c shown, stepShown;
        s.para.getDisplay(shown);
        steps.para.getDisplay(stepShown);
        EXPECT_STREQ(shown.c_str(), stepShown.c_str()) << c.name;
        // g0 and g1 are the gains of the two steps on either side of the host's point.
        steps.para.setVal(c.below);
        const float g0 = steps.para.getVol();
        steps.para.setVal(c.below + 1);
        const float g1 = steps.para.getVol();
        // When share is 0 the check is exact equality: the gain must be the step's own, not a
        // nearby value on the line.
        if (c.share == 0.0f)
            EXPECT_EQ(s.para.getVolBetween(), g0) << c.name;
        else
            EXPECT_NEAR(s.para.getVolBetween(), g0 + (g1 - g0) * c.share, 1e-5f) << c.name;
        // Any other write puts it on its step.
        s.para.setVal(c.val);
        EXPECT_EQ(s.para.getBetween().share, 0.0f) << c.name;
        EXPECT_EQ(s.para.getVolBetween(), s.para.getVol()) << c.name;
    }
}

// A number between its steps: the value divided by its divisor at the
// host's point; on a step, exactly getFl.
TEST(NormalisedMapping, ANumberBetweenStepsReadsThePoint)
{
    Single s;
    // Two decimals divide by 100. Over -100..100, 0.5025 is -100 + 0.5025 × 200 = 0.5, so
    // getFlBetween reads 0.5 / 100 = 0.005 while the value stays 0.
    s.para.createNum("Gain", "", 0.0f, -100, 100, 2, 0, 0);
    s.para.setFl01(0.5025f); // 0.5 of a step above 0
    EXPECT_EQ(s.para.getVal(), 0);
    EXPECT_EQ(s.para.getFl(), 0.0f);
    EXPECT_NEAR(s.para.getFlBetween(), 0.005f, 1e-5f);
    // 0.25 lands exactly on -50, so the between read and getFl agree.
    s.para.setFl01(0.25f);
    EXPECT_EQ(s.para.getVal(), -50);
    EXPECT_EQ(s.para.getFlBetween(), s.para.getFl());
}

// ---- enumerations ----

const char* const Rates = "1/16 1/8  1/4  1/2  1/1  2/1  ";
// Older item lists with the same width and order as Rates; RateAlternatives ends with nullptr.
const char* const OldRates = "16th 8th  4th  half wholedbl  ";
const char* const OlderRates = "r16  r8   r4   r2   r1   r0.5 ";
const char* const RateAlternatives[] = {OldRates, OlderRates, nullptr};

void rates(Parameter_c& p)
{
    // Values -2..3 map to the six items of width 5: value v is the item at offset (v + 2) × 5.
    p.createEnu("Rate", "", -2, 3, 5, 0, Rates, RateAlternatives);
}

TEST(Enumeration, EveryValueThroughItsTextAndBack)
{
    Single s;
    rates(s.para);
    for (int v = -2; v <= 3; ++v) {
        s.para.setVal(v);
        char item[32];
        // Copies the current item, padding included, into item; strlen then checks that exactly
        // the width was written.
        s.para.getEnuVal(item);
        EXPECT_EQ(std::strlen(item), 5u);
        EXPECT_EQ(std::string(item), std::string(Rates + (v + 2) * 5, 5));
        Qua::String_c text;
        s.para.getString(&text);
        EXPECT_EQ(text, item);
        EXPECT_EQ(s.para.getEnuIdx(item), v);
        // Moves the value away first, so setEnuVal has to find v from the text alone.
        s.para.setVal(v == 3 ? -2 : 3);
        s.para.setEnuVal(item);
        EXPECT_EQ(s.para.getVal(), v) << item;
    }
}

TEST(Enumeration, LookupRules)
{
    const struct {
        const char* text;
        int start;
        int expected;
    } cases[] = {
        {"1/4  ", 0, 0},    // a current item
        {"1/4", 3, 0},      // a prefix at an item boundary still counts
        {"/4  ", 3, 3},     // inside an item, not at a boundary: no match in any list, value stays
        {"half ", 3, 1},    // found in the first older list
        {"r0.5 ", 0, 3},    // found in the second older list
        {"nothing", -1, -1} // in no list: the value stays
    };
    for (const auto& c : cases) {
        Single s;
        rates(s.para);
        s.para.setVal(c.start);
        s.para.setEnuVal(c.text);
        EXPECT_EQ(s.para.getVal(), c.expected) << c.text;
    }
    Single s;
    rates(s.para);
    // getEnuIdx returns 0 here both for "/4  ", found nowhere, and for "half ", found only in an
    // older list.
    EXPECT_EQ(s.para.getEnuIdx("/4  "), 0);
    EXPECT_EQ(s.para.getEnuIdx("half "), 0); // older lists are not searched here
    EXPECT_EQ(s.para.getEnuIdx("1/1  "), 2);
}

TEST(Enumeration, UnknownTextWithoutOlderListsFallsBackToTheDefault)
{
    Single s;
    // No older lists here: unknown text sets the default, 2. With older lists, as in the "nothing"
    // case of LookupRules, the value stays where it was.
    s.para.createEnu("Wave", "", 0, 3, 6, 2, "Sine  Saw   SquareNoise ", nullptr);
    s.para.setVal(0);
    s.para.setEnuVal("Pulse ");
    EXPECT_EQ(s.para.getVal(), 2);
}

TEST(Enumeration, CreationIsRefusedForUnusableWidths)
{
    // Widths of 0 and below, and of 32 and above, are refused, and the earlier number parameter
    // keeps its type and its value of 4.
    for (int width : {0, -1, 32, 40}) {
        Single s;
        s.para.createNum("n", "", 0.0f, 0, 9, 0, 4, 0);
        s.para.createEnu("Wave", "", 0, 3, width, 1, "abcd", nullptr);
        EXPECT_EQ(s.para.getType(), ParaType_t::Num) << width;
        EXPECT_EQ(s.para.getVal(), 4) << width;
    }
    Single s;
    // A usable width with no item text instead leaves the parameter Undefined.
    s.para.createEnu("Wave", "", 0, 3, 2, 1, nullptr, nullptr);
    EXPECT_EQ(s.para.getType(), ParaType_t::Undefined);
}

TEST(Enumeration, DefaultOutsideTheRangeIsClamped)
{
    Single s;
    // The default 9 lies above the high bound 3 and becomes 3; the on/off default -4 becomes 0.
    s.para.createEnu("Wave", "", 0, 3, 6, 9, "Sine  Saw   SquareNoise ", nullptr);
    EXPECT_EQ(s.para.getVal(), 3);
    s.para.createOnOff("Power", -4);
    EXPECT_EQ(s.para.getVal(), 0);
}

// ---- private ranges ----

TEST(PrivateRange, NarrowingOneParameterLeavesTheColumn)
{
    // Forty items of width three, one for each value from -13 to 26, at item index value + 13.
    const char* const items = "m13m12m11m10m09m08m07m06m05m04m03m02m01z00p01p02p03p04p05p06p07p08p09p10p11p12p13"
                              "p14p15p16p17p18p19p20p21p22p23p24p25p26";
    ParaSet_c table(1, 2, 1);
    table.getParaPtr(0)->createEnu("Shift", "", -13, 26, 3, 0, items, nullptr);
    // Copies set 0's parameter over the other set, so both parameters start on the same
    // description.
    table.spreadPara();

    // Narrows only the parameter at index 1. Items still follow the value, so -12 reads "m12", not
    // the first item.
    table.setParaLoVal(1, 0, -12);
    Parameter_c* narrowed = table.getParaPtr(1);
    EXPECT_EQ(narrowed->getLowValue(), -12);
    narrowed->setVal(-12);
    Qua::String_c text;
    narrowed->getDisplay(text);
    EXPECT_EQ(text, "m12");
    narrowed->setVal(-13);
    EXPECT_EQ(narrowed->getVal(), -12);
    EXPECT_EQ(narrowed->getEnuIdx("m12"), -12);

    Parameter_c* other = table.getParaPtr(0);
    EXPECT_EQ(other->getLowValue(), -13);
    other->setVal(-13);
    other->getDisplay(text);
    EXPECT_EQ(text, "m13");

    // Lowering an enumeration's bound is ignored; narrowing twice keeps one private copy.
    narrowed->setLoVal(-13);
    EXPECT_EQ(narrowed->getLowValue(), -12);
    // A second narrowing works on the same private copy; the other parameter keeps its high bound
    // of 26.
    narrowed->setHiVal(20);
    narrowed->setVal(26);
    EXPECT_EQ(narrowed->getVal(), 20);
    EXPECT_EQ(other->getHighValue(), 26);
}

TEST(PrivateRange, ValueAndDefaultFollowTheNewBounds)
{
    Single s;
    s.para.createNum("n", "", 0.0f, 0, 100, 0, 50, 0);
    s.para.setVal(10);
    // A low bound above the value pulls the value up to it; the high bound of 40 then leaves 20 in
    // range.
    s.para.setLoVal(20);
    EXPECT_EQ(s.para.getVal(), 20);
    s.para.setHiVal(40);
    EXPECT_EQ(s.para.getVal(), 20);
    // reset writes the default clamped into the private range.
    s.para.reset();
    EXPECT_EQ(s.para.getVal(), 40); // default 50 came down to 40
    s.para.setLoVal(90);             // above the high bound: ignored
    EXPECT_EQ(s.para.getLowValue(), 20);
    EXPECT_EQ(s.spec.lowValue, 0); // the shared description is untouched
    EXPECT_EQ(s.spec.highValue, 100);
}

// ---- texts ----

TEST(Texts, CharPtrIsCutAndCopiedIntoTheCallersBuffer)
{
    Single s;
    s.para.createCharPtr("File", false, false, "start");
    const std::string longText(400, 'x');
    // A 400-character text is kept cut to 319 characters.
    s.para.setCharPtr(longText.c_str());
    EXPECT_EQ(std::strlen(s.para.getCharPtrText()), 319u);

    char small[8];
    std::memset(small, '#', sizeof small);
    // A size of 5 writes four characters and the terminator, so small[5] keeps its filler.
    s.para.getCharPtr(small, 5);
    EXPECT_STREQ(small, "xxxx");
    EXPECT_EQ(small[5], '#');

    // An empty text is stored as no text, the same as nullptr.
    s.para.setCharPtr("");
    EXPECT_EQ(s.para.getCharPtrText(), nullptr);
    s.para.getCharPtr(small, sizeof small);
    EXPECT_STREQ(small, "");
    s.para.setCharPtr(nullptr);
    EXPECT_EQ(s.para.getCharPtrText(), nullptr);

    // reset brings back the creation text.
    s.para.reset();
    EXPECT_STREQ(s.para.getCharPtrText(), "start");
}

TEST(Texts, NameAndUnitAreCutToTheBuffer)
{
    Single s;
    s.para.createNum("Resonance", "percent", 0.0f, 0, 1, 0, 0, 0);
    char buffer[6] = "#####";
    // The size counts the terminator, so 4 gives three letters.
    s.para.getName(buffer, 4);
    EXPECT_STREQ(buffer, "Res");
    s.para.getUnit(buffer, 6);
    EXPECT_STREQ(buffer, "perce");
    s.para.getName(buffer, 0); // no room at all: untouched
    EXPECT_STREQ(buffer, "perce");
}

TEST(Texts, StringAndPath)
{
    Single s;
    s.para.createString("Folder", false, false);
    Tool::Disk::Path_c path;
    s.para.getPath(&path);
    EXPECT_TRUE(path.empty());
    s.para.setPath(Tool::Disk::Path_c("/data/presets"));
    s.para.getPath(&path);
    EXPECT_TRUE(path.isAbsolute());
    Qua::String_c text;
    s.para.getString(&text);
    EXPECT_EQ(text, Tool::Disk::Path_c("/data/presets"));
    // reset empties the string, since creation gave it no default.
    s.para.reset();
    s.para.getString(&text);
    EXPECT_EQ(text, "");
}

TEST(FloatArray, IndexesAreClamped)
{
    Single s;
    // Three floats, each 0 at creation.
    s.para.createFloatArray("Table", 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.para.getFloatArray(i), 0.0f);
    // Indexes below 0 go to 0 and indexes above 2 go to 2, for reads as well as writes.
    s.para.setFloatArray(-5, 1.5f);
    s.para.setFloatArray(9, 2.5f);
    EXPECT_EQ(s.para.getFloatArray(0), 1.5f);
    EXPECT_EQ(s.para.getFloatArray(2), 2.5f);
    EXPECT_EQ(s.para.getFloatArray(100), 2.5f);
    s.para.reset();
    EXPECT_EQ(s.para.getFloatArray(2), 0.0f);
}

// ---- packed item tables ----

TEST(CodedEnuData, PacksNamesAndOlderNames)
{
    // Each row holds a current name, its older names and a nullptr; a row of nullptrs ends the
    // table.
    const char* const table[] = {
        "Sine ", "Sinus", "sin", nullptr, //
        "Saw  ", "Saege", "saw", nullptr, //
        "Sq", "Quad", "sq", nullptr,      // shorter: filled with zero bytes
        nullptr, nullptr, nullptr, nullptr};
    CodedEnuData_c data;
    // Names are packed at the width of the longest name, 5, and shorter ones are padded with zero
    // bytes. Each older-name column becomes one packed list, and the list of lists ends with
    // nullptr.
    data.set(table);
    EXPECT_EQ(data.getAmountCompatib(table), 2);
    EXPECT_EQ(data.getAmountElements(table), 3);
    EXPECT_EQ(data.getElements(), 3);
    EXPECT_EQ(data.getWidth(), 5);
    EXPECT_EQ(std::memcmp(data.getValues(), "Sine Saw  Sq\0\0\0", 16), 0);
    const char* const* compatib = data.getCompatib();
    ASSERT_NE(compatib, nullptr);
    EXPECT_EQ(std::memcmp(compatib[0], "SinusSaegeQuad\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(compatib[1], "sin\0\0saw\0\0sq\0\0\0\0", 16), 0);
    EXPECT_EQ(compatib[2], nullptr);

    Single s;
    // The packed data feeds createEnu as item text and older lists; "Saege" is found in the first
    // older list.
    s.para.createEnu("Wave", "", 0, data.getElements() - 1, data.getWidth(), 0, data.getValues(),
        data.getCompatib());
    s.para.setEnuVal("Saege");
    EXPECT_EQ(s.para.getVal(), 1);
    s.para.setEnuVal("Saw  ");
    EXPECT_EQ(s.para.getVal(), 1);
}

TEST(CodedEnuData, BuildsNothingFromAnEmptyTable)
{
    const char* const noName[] = {"", nullptr, nullptr};
    const char* const noTable[] = {nullptr, nullptr};
    const char* const single[] = {"On ", nullptr, "Off", nullptr, nullptr, nullptr};
    CodedEnuData_c data;
    // An empty first name, or a table that starts with nullptr, builds no values; a nullptr table
    // gives no elements.
    data.set(noName);
    EXPECT_EQ(data.getValues(), nullptr);
    data.set(noTable);
    EXPECT_EQ(data.getValues(), nullptr);
    data.set(nullptr);
    EXPECT_EQ(data.getElements(), 0);
    // Rows with no older names give a null compatibility list; at width 3, "On " and "Off" pack
    // with no padding.
    data.set(single); // no older names
    EXPECT_EQ(data.getElements(), 2);
    EXPECT_EQ(data.getCompatib(), nullptr);
    EXPECT_STREQ(data.getValues(), "On Off");
}

} // namespace
