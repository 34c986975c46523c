// The NRPN decoder fed controller sequences at clock readings the tests
// choose.
#include "framework/NRPN.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every step of a sequence goes to the same decoder, so each step sees the parameter number and
// the timestamps left by the steps before it.
struct Cc {
    int ms; // clock reading
    int channel;
    int cc;
    int value;
    const char* out; // "number=value", or "" when nothing comes out
};

struct Sequence {
    const char* name;
    std::vector<Cc> steps;
};

class NrpnSequence : public testing::TestWithParam<Sequence> { };

TEST_P(NrpnSequence, GivesTheNumberedValues)
{
    // A fresh decoder for each sequence, so no channel starts with a number left by another
    // sequence.
    NRPN_c nrpn;
    for (const Cc& step : GetParam().steps) {
        // decode takes cc and value by pointer and, when it returns true, rewrites them to the
        // parameter number and its value; the copies leave step's own fields intact for the
        // failure message.
        int cc = step.cc, value = step.value;
        const bool done = nrpn.decode(step.channel, &cc, &value, step.ms);
        const std::string got = done ? std::to_string(cc) + "=" + std::to_string(value) : "";
        EXPECT_EQ(got, step.out) << "cc " << step.cc << " = " << step.value << " at " << step.ms;
    }
}

// Readings near INT32_MAX that are followed by ones just past INT32_MIN test that elapsed time is
// taken across the wrap. Wrap - 500 to INT32_MIN + 100 is 601 ms, which comes out. Wrap - 10 to
// INT32_MIN + 990 is 1001 ms, and Wrap - 2000 to INT32_MIN + 10 is 2011 ms; both are dropped.
constexpr int Wrap = INT32_MAX;

// Controllers 99 and 98 set the number's high and low seven bits in either order, 6 gives the
// value and 38 adds low bits: 64 * 128 + 10 = 8202. Values are clamped to 0..127, so 300 and -4
// make 127 * 128 + 0 = 16256. Data 1000 ms after the last number is dropped, 999 ms comes out, and
// once a value has come out later data still decodes. Controller 99 alone is not a number.
const Sequence sequences[] = {
    { "CoarseThenFine",
        { { 0, 0, 99, 0, "" }, { 0, 0, 98, 5, "" }, { 10, 0, 6, 64, "5=64" }, { 20, 0, 38, 10, "5=8202" } } },
    { "NumberThirtyEightIsNotTheFineController",
        { { 0, 0, 99, 0, "" }, { 0, 0, 98, 38, "" }, { 0, 0, 6, 64, "38=64" } } },
    { "LsbFirstAndAHighNumber",
        { { 0, 3, 98, 127, "" }, { 0, 3, 99, 127, "" }, { 0, 3, 6, 127, "16383=127" },
            { 0, 3, 38, 127, "16383=16383" } } },
    { "DataBeforeAnyNumberIsDropped",
        { { 0, 0, 6, 64, "" }, { 0, 0, 38, 1, "" }, { 0, 0, 99, 1, "" }, { 0, 0, 6, 1, "" } } },
    { "DataAtOneSecondIsDropped",
        { { 0, 0, 99, 0, "" }, { 100, 0, 98, 5, "" }, { 1100, 0, 6, 64, "" }, { 1100, 0, 38, 1, "" } } },
    { "DataJustInsideTheSecondComesOut",
        { { 0, 0, 99, 0, "" }, { 100, 0, 98, 5, "" }, { 1099, 0, 6, 64, "5=64" } } },
    { "ANewNumberRestartsTheSecond",
        { { 0, 0, 99, 0, "" }, { 0, 0, 98, 5, "" }, { 2000, 0, 6, 1, "" }, { 2000, 0, 98, 6, "" },
            { 2500, 0, 6, 2, "6=2" } } },
    { "TheNumberStaysAfterAValue",
        { { 0, 0, 99, 0, "" }, { 0, 0, 98, 5, "" }, { 0, 0, 6, 1, "5=1" }, { 5000, 0, 6, 2, "5=2" },
            { 9000, 0, 38, 3, "5=259" } } },
    { "ChannelsKeepTheirOwnNumbers",
        { { 0, 0, 99, 0, "" }, { 0, 0, 98, 5, "" }, { 0, 1, 99, 0, "" }, { 0, 1, 98, 7, "" },
            { 0, 0, 6, 1, "5=1" }, { 0, 1, 6, 2, "7=2" }, { 0, 2, 6, 3, "" } } },
    { "OtherControllersPassUntouched",
        { { 0, 0, 99, 0, "" }, { 0, 0, 98, 5, "" }, { 0, 0, 7, 100, "" }, { 0, 0, 6, 1, "5=1" } } },
    { "ChannelsOutsideSixteenAreRefused",
        { { 0, 16, 99, 0, "" }, { 0, 16, 98, 5, "" }, { 0, 16, 6, 1, "" }, { 0, -1, 99, 0, "" },
            { 0, -1, 98, 5, "" }, { 0, -1, 6, 1, "" } } },
    { "ValuesBeyondSevenBitsArePulledIn",
        { { 0, 0, 99, 300, "" }, { 0, 0, 98, -4, "" }, { 0, 0, 6, 1000, "16256=127" },
            { 0, 0, 38, 2000000000, "16256=16383" } } },
    { "ExpiryAcrossTheClockWrap",
        { { Wrap - 500, 0, 99, 0, "" }, { Wrap - 500, 0, 98, 5, "" }, { INT32_MIN + 100, 0, 6, 64, "5=64" },
            { Wrap - 10, 1, 99, 0, "" }, { Wrap - 10, 1, 98, 9, "" }, { INT32_MIN + 990, 1, 6, 64, "" },
            { Wrap - 100, 2, 99, 0, "" }, { Wrap - 100, 2, 98, 1, "" }, { Wrap - 50, 2, 6, 3, "1=3" },
            { Wrap - 2000, 3, 99, 0, "" }, { Wrap - 2000, 3, 98, 2, "" }, { INT32_MIN + 10, 3, 6, 3, "" } } },
    { "ANumberStampedAtTheUnsetReadingStillExpires",
        { { -1, 0, 99, 0, "" }, { -1, 0, 98, 5, "" }, { 5000, 0, 6, 64, "" } } },
};

// Each instance takes its sequence's name, so a failure names the sequence.
INSTANTIATE_TEST_SUITE_P(Sequences, NrpnSequence, testing::ValuesIn(sequences),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

// A null cc or value pointer makes decode return false.
TEST(NRPN, NullArgumentsAreRefused)
{
    NRPN_c nrpn;
    int cc = 99, value = 1;
    EXPECT_FALSE(nrpn.decode(0, nullptr, &value, 0));
    EXPECT_FALSE(nrpn.decode(0, &cc, nullptr, 0));
}

} // namespace
