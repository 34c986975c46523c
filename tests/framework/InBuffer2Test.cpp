/*
 * Exercises InBuffer2_c, a buffer that holds mono, stereo or 5.1 content for one pass of frames.
 * Each test builds buffers through Buf, which creates them and opens a pass with prepCycle. It
 * fills them through paired wantWrite and doneWrite calls that add into the arrays handed out. It
 * then checks the result through held() and the wantRead calls in expectContent. The cases cover
 * mixing one buffer into another with add and rpl, modulation, silence, loading, refused creation,
 * and offsets that walk host-owned arrays.
 */
#include "framework/InBuffer2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace in_buffer2_test {

// Frames per pass; sixteen frames make exactly two 8-frame steps, which the modulation test
// indexes as mod[i / 8].
constexpr int N = 16;

// None stands for a buffer that holds nothing this pass; held() maps the buffer's state onto these
// values.
enum class Content { None, Mono, Stereo, Six };

// Channel k of a content holds base[k] + ramp * i at frame i.
struct Chan {
    float base;
    float ramp;
};

// A buffer of its own, prepared for one pass of N frames.
struct Buf {
    // Buf owns this buffer, so each test gets fresh state without resetting a shared object.
    InBuffer2_c b;
    explicit Buf(int channels)
    {
        // Every test that creates a buffer calls this before create.
        initAudioCopyBuffers();
        // The last flag true marks the buffer per pass; the Offset test at the end shows incOffs
        // then leaving the offset at zero.
        EXPECT_TRUE(b.create("test", MaxBlockSize, channels, NullBuffer, false, true));
        // Opens a pass of N frames; PreparingClearsWhatThePassWrote shows that this also empties
        // whatever the previous pass held.
        b.prepCycle(N);
    }
};

// Writes content through the write protocol, storing as writeOut does (adding).
bool write(InBuffer2_c& b, Content c, const std::vector<Chan>& ch)
{
    // None writes nothing and still reports success, so a case with an empty destination goes
    // straight to the mix.
    switch (c) {
    case Content::None:
        return true;
    case Content::Mono: {
        float* p = nullptr;
        if (!b.wantWriteMono(&p, false))
            return false;
        for (int i = 0; i < N; ++i)
            p[i] += ch[0].base + ch[0].ramp * i;
        // Closes the write; RefusedWhileAWriteIsOpen shows that a load between want and done does
        // not reach the array.
        b.doneWriteMono();
        return true;
    }
    case Content::Stereo: {
        float* l = nullptr;
        float* r = nullptr;
        if (!b.wantWriteStereo(&l, &r))
            return false;
        for (int i = 0; i < N; ++i) {
            l[i] += ch[0].base + ch[0].ramp * i;
            r[i] += ch[1].base + ch[1].ramp * i;
        }
        b.doneWriteStereo();
        return true;
    }
    case Content::Six: {
        float* six[6] = {};
        if (!b.wantWrite51(six))
            return false;
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < N; ++i)
                six[k][i] += ch[k].base + ch[k].ramp * i;
        // Each of the six channels takes its own base from ch, so ch must hold six entries here.
        b.doneWrite51();
        return true;
    }
    }
    // Reached only for a Content value outside the four enumerators.
    return false;
}

// Tests mono first, then stereo, then 5.1, and answers None when no predicate holds.
Content held(InBuffer2_c& b)
{
    if (b.holdsMono())
        return Content::Mono;
    if (b.holdsStereo())
        return Content::Stereo;
    if (b.holds51())
        return Content::Six;
    return Content::None;
}

// Every channel of what the buffer holds, read in its own format; an empty
// buffer reads its first slot.
void expectContent(InBuffer2_c& b, Content format, const std::vector<Chan>& want, const std::string& what)
{
    // An ASSERT inside a void helper returns from the helper only, so the calling test goes on to
    // its next check.
    ASSERT_EQ(held(b), format) << what;
    std::vector<float*> chans;
    float* p = nullptr;
    float* q = nullptr;
    float* six[6] = {};
    if (format == Content::Six) {
        ASSERT_TRUE(b.wantRead51(six)) << what;
        chans.assign(six, six + 6);
    } else if (format == Content::Stereo) {
        ASSERT_TRUE(b.wantReadStereo(&p, &q)) << what;
        chans = { p, q };
    } else {
        // None and Mono both read through the mono path; an empty buffer's cases expect a single
        // channel of zeros here.
        ASSERT_TRUE(b.wantReadMono(&p, false)) << what;
        chans = { p };
    }
    // Guards the indexing of want by the channel count actually read.
    ASSERT_EQ(chans.size(), want.size()) << what;
    for (size_t k = 0; k < chans.size(); ++k)
        for (int i = 0; i < N; ++i)
            ASSERT_EQ(chans[k][i], want[k].base + want[k].ramp * i)
                << what << " channel " << k << " frame " << i;
}

const std::vector<Chan> SrcMono = { { 1, 1 } };
const std::vector<Chan> SrcStereo = { { 2, 1 }, { 3, 1 } };
// Each source channel has its own base, so a swapped or misrouted channel shows up as a wrong
// constant.
const std::vector<Chan> SrcSix = { { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 }, { 9, 1 } };

// replace picks rpl over add. stereo is passed as the third argument of both and asks for the
// source as stereo. dstBefore and dstBeforeValues are written into the destination before the mix.
struct MixCase {
    const char* name;
    bool replace;
    bool stereo;
    Content src;
    int dstChannels;
    Content dstBefore;
    std::vector<Chan> dstBeforeValues;
    Content result;
    std::vector<Chan> expected;
};

class Mixing : public testing::TestWithParam<MixCase> { };

// For stereo_onto_51 the destination holds 10 to 60. The stereo source 2+i and 3+i lands on
// channels 0 and 1 and again on 4 and 5. That gives 12+i, 23+i, 30, 40, 52+i and 63+i.
TEST_P(Mixing, GivesExactSamples)
{
    const MixCase& c = GetParam();
    // The source is always six channels wide, so it can hold any of the three formats.
    Buf src(6);
    Buf dst(c.dstChannels);
    const std::vector<Chan>& srcValues = c.src == Content::Mono ? SrcMono
        : c.src == Content::Stereo                              ? SrcStereo
                                                                : SrcSix;
    ASSERT_TRUE(write(src.b, c.src, srcValues));
    // With an empty destination, dstBeforeValues is empty and write returns true without touching
    // the buffer.
    ASSERT_TRUE(write(dst.b, c.dstBefore, c.dstBeforeValues));
    // The last argument nullptr means no modulation; the modulation test passes an array there.
    if (c.replace)
        dst.b.rpl(&src.b, N, c.stereo, nullptr);
    else
        dst.b.add(&src.b, N, c.stereo, nullptr);
    // For six_onto_mono, mono 100 is first widened to 5.1 with 100 on channels 0, 1, 4 and 5 and 0
    // on 2 and 3. The source 4+i to 9+i is then added, giving 104+i, 105+i, 6+i, 7+i, 108+i and
    // 109+i.
    expectContent(dst.b, c.result, c.expected, c.name);
    // The source is left as it was.
    expectContent(src.b, c.src, srcValues, std::string(c.name) + " (source)");
}

// One-letter aliases keep the rows of the case table short.
const Content M = Content::Mono;
const Content S = Content::Stereo;
const Content X = Content::Six;
const Content E = Content::None;

// Sources: mono 1+i; stereo 2+i, 3+i; 5.1 4+i .. 9+i. Destinations are
// mono (1 channel), stereo (2) or 5.1 (6) buffers, empty or holding
// constant content. A format a buffer cannot take leaves it as it was.
INSTANTIATE_TEST_SUITE_P(AllCombinations, Mixing,
    testing::Values(
        // Into empty buffers.
        MixCase { "mono_into_mono", false, false, M, 1, E, {}, M, { { 1, 1 } } },
        MixCase { "mono_into_stereo", false, false, M, 2, E, {}, M, { { 1, 1 } } },
        MixCase { "mono_into_51", false, false, M, 6, E, {}, M, { { 1, 1 } } },
        MixCase { "stereo_into_mono_refused", false, false, S, 1, E, {}, E, { { 0, 0 } } },
        MixCase { "stereo_into_stereo", false, false, S, 2, E, {}, S, { { 2, 1 }, { 3, 1 } } },
        MixCase { "stereo_into_51", false, false, S, 6, E, {}, S, { { 2, 1 }, { 3, 1 } } },
        MixCase { "six_into_mono_refused", false, false, X, 1, E, {}, E, { { 0, 0 } } },
        MixCase { "six_into_stereo_refused", false, false, X, 2, E, {}, E, { { 0, 0 } } },
        MixCase { "six_into_51", false, false, X, 6, E, {}, X, SrcSix },
        // Mono asked as stereo lands in both channels; 5.1 cannot be read as stereo.
        MixCase { "mono_as_stereo_into_stereo", false, true, M, 2, E, {}, S, { { 1, 1 }, { 1, 1 } } },
        MixCase { "mono_as_stereo_into_mono_refused", false, true, M, 1, E, {}, E, { { 0, 0 } } },
        MixCase { "six_as_stereo_refused", false, true, X, 6, E, {}, E, { { 0, 0 } } },
        // Into buffers holding mono 100: the content is widened first.
        MixCase { "mono_onto_mono", false, false, M, 1, M, { { 100, 0 } }, M, { { 101, 1 } } },
        MixCase { "stereo_onto_mono", false, false, S, 2, M, { { 100, 0 } }, S, { { 102, 1 }, { 103, 1 } } },
        MixCase {
            "stereo_onto_mono_in_51", false, false, S, 6, M, { { 100, 0 } }, S, { { 102, 1 }, { 103, 1 } } },
        MixCase { "six_onto_mono", false, false, X, 6, M, { { 100, 0 } }, X,
            { { 104, 1 }, { 105, 1 }, { 6, 1 }, { 7, 1 }, { 108, 1 }, { 109, 1 } } },
        // Into buffers holding stereo 100 / 200.
        MixCase { "mono_onto_stereo", false, false, M, 2, S, { { 100, 0 }, { 200, 0 } }, S,
            { { 101, 1 }, { 201, 1 } } },
        MixCase { "stereo_onto_stereo", false, false, S, 2, S, { { 100, 0 }, { 200, 0 } }, S,
            { { 102, 1 }, { 203, 1 } } },
        MixCase { "six_onto_stereo", false, false, X, 6, S, { { 100, 0 }, { 200, 0 } }, X,
            { { 104, 1 }, { 205, 1 }, { 6, 1 }, { 7, 1 }, { 108, 1 }, { 209, 1 } } },
        // Into buffers holding 5.1 10 .. 60: narrower content is spread.
        MixCase { "mono_onto_51", false, false, M, 6, X,
            { { 10, 0 }, { 20, 0 }, { 30, 0 }, { 40, 0 }, { 50, 0 }, { 60, 0 } }, X,
            { { 11, 1 }, { 21, 1 }, { 31, 1 }, { 41, 1 }, { 51, 1 }, { 61, 1 } } },
        MixCase { "stereo_onto_51", false, false, S, 6, X,
            { { 10, 0 }, { 20, 0 }, { 30, 0 }, { 40, 0 }, { 50, 0 }, { 60, 0 } }, X,
            { { 12, 1 }, { 23, 1 }, { 30, 0 }, { 40, 0 }, { 52, 1 }, { 63, 1 } } },
        MixCase { "six_onto_51", false, false, X, 6, X,
            { { 10, 0 }, { 20, 0 }, { 30, 0 }, { 40, 0 }, { 50, 0 }, { 60, 0 } }, X,
            { { 14, 1 }, { 25, 1 }, { 36, 1 }, { 47, 1 }, { 58, 1 }, { 69, 1 } } },
        // Replacing: the arrays a format shares are overwritten; a mono
        // source into wider content goes through the scratch and is added.
        MixCase { "rpl_stereo_onto_stereo", true, false, S, 2, S, { { 100, 0 }, { 200, 0 } }, S,
            { { 2, 1 }, { 3, 1 } } },
        MixCase { "rpl_mono_onto_mono", true, false, M, 2, M, { { 100, 0 } }, M, { { 1, 1 } } },
        MixCase { "rpl_mono_onto_stereo", true, false, M, 2, S, { { 100, 0 }, { 200, 0 } }, S,
            { { 101, 1 }, { 201, 1 } } },
        MixCase { "rpl_six_onto_stereo", true, false, X, 6, S, { { 100, 0 }, { 200, 0 } }, X, SrcSix },
        MixCase { "rpl_stereo_onto_mono_refused", true, false, S, 1, M, { { 100, 0 } }, M, { { 100, 0 } } }),
    [](const testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name); });

TEST(InBuffer2Mod, ModulationScalesEachStepOfEightFrames)
{
    Buf src(2);
    Buf dst(2);
    ASSERT_TRUE(write(src.b, M, SrcMono));
    ASSERT_TRUE(write(dst.b, M, { { 100, 0 } }));
    // One factor per 8-frame step. Frame 3 expects 100 + 4 * 2 = 108, and frame 10 expects 100 +
    // 11 * 0.5 = 105.5.
    const float mod[2] = { 2.0f, 0.5f };
    dst.b.add(&src.b, N, false, mod);
    float* p = nullptr;
    ASSERT_TRUE(dst.b.wantReadMono(&p, false));
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(p[i], 100.0f + (1.0f + i) * mod[i / 8]) << i;
    // p, taken before rpl, is read again afterwards, so rpl must write into the same array. Frame
    // 10 now expects 11 * 0.5 = 5.5, with the 100 gone.
    dst.b.rpl(&src.b, N, false, mod);
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(p[i], (1.0f + i) * mod[i / 8]) << i;
}

TEST(InBuffer2Mix, LongerThanTheBufferIsSkipped)
{
    Buf src(2);
    Buf dst(2);
    ASSERT_TRUE(write(src.b, S, SrcStereo));
    // A count one past the block's capacity is ignored by both add and rpl.
    dst.b.add(&src.b, MaxBlockSize + 1, false, nullptr);
    dst.b.rpl(&src.b, MaxBlockSize + 1, false, nullptr);
    // A negative count is ignored as well, so the destination ends empty and silent.
    dst.b.add(&src.b, -3, false, nullptr);
    EXPECT_EQ(held(dst.b), E);
    EXPECT_TRUE(dst.b.isSilent());
}

TEST(InBuffer2Mix, AddVolTakesOnlyStereo)
{
    Buf src(2);
    Buf dst(2);
    ASSERT_TRUE(write(src.b, M, SrcMono));
    // A mono source is not taken by addVol, so the destination stays empty.
    dst.b.addVol(&src.b, N, 0.5f);
    EXPECT_EQ(held(dst.b), E);
    Buf stereo(2);
    ASSERT_TRUE(write(stereo.b, S, SrcStereo));
    dst.b.addVol(&stereo.b, N, 0.5f);
    // Stereo 2+i and 3+i scaled by 0.5 gives 1+0.5i and 1.5+0.5i.
    expectContent(dst.b, S, { { 1, 0.5f }, { 1.5f, 0.5f } }, "addVol");
}

// Writers of one pass get the same arrays, so writers that add sum.
TEST(InBuffer2Writers, TwoStereoWritersSum)
{
    Buf b(2);
    // Left 1+i plus 10 gives 11+i; right 2 plus 20+i gives 22+i.
    ASSERT_TRUE(write(b.b, S, { { 1, 1 }, { 2, 0 } }));
    ASSERT_TRUE(write(b.b, S, { { 10, 0 }, { 20, 1 } }));
    expectContent(b.b, S, { { 11, 1 }, { 22, 1 } }, "two stereo writers");
}

TEST(InBuffer2Writers, MonoThenStereoLandsInBothChannelsUnderneath)
{
    Buf b(2);
    // The stereo write that follows widens this mono 1+i into both channels underneath itself,
    // giving 11+i and 21+i.
    ASSERT_TRUE(write(b.b, M, { { 1, 1 } }));
    ASSERT_TRUE(write(b.b, S, { { 10, 0 }, { 20, 0 } }));
    expectContent(b.b, S, { { 11, 1 }, { 21, 1 } }, "mono then stereo");
}

TEST(InBuffer2Writers, EveryMonoWriterOfAWiderBufferGetsACleanScratch)
{
    for (int channels : { 2, 6 }) {
        Buf b(channels);
        ASSERT_TRUE(write(b.b, S, { { 100, 0 }, { 200, 0 } }));
        ASSERT_TRUE(write(b.b, M, { { 1, 1 } }));
        // If the scratch still held the first writer's 1+i, that value would be added twice and
        // the result would rise above 111+i.
        ASSERT_TRUE(write(b.b, M, { { 10, 0 } }));
        expectContent(b.b, S, { { 111, 1 }, { 211, 1 } }, "two mono writers");
    }
}

TEST(InBuffer2Writers, TwoStereoWritersOfA51BufferSum)
{
    Buf b(6);
    // Stereo writers into 5.1 land on channels 0 and 1 and on 4 and 5, while 2 and 3 keep these
    // zeros.
    ASSERT_TRUE(write(b.b, X, { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }));
    ASSERT_TRUE(write(b.b, S, { { 1, 0 }, { 2, 0 } }));
    ASSERT_TRUE(write(b.b, S, { { 10, 1 }, { 20, 1 } }));
    expectContent(b.b, X, { { 11, 1 }, { 22, 1 }, { 0, 0 }, { 0, 0 }, { 11, 1 }, { 22, 1 } },
        "stereo writers into 5.1");
}

TEST(InBuffer2Read, FormatsAReaderCannotHave)
{
    Buf six(6);
    ASSERT_TRUE(write(six.b, X, SrcSix));
    float* l = nullptr;
    float* r = nullptr;
    // 5.1 content cannot be read as stereo.
    EXPECT_FALSE(six.b.wantReadStereo(&l, &r));

    Buf st(2);
    ASSERT_TRUE(write(st.b, S, SrcStereo));
    float* m = nullptr;
    // Stereo content is read as mono only when the second argument asks for a down-mix. The
    // down-mix gives (2+i + 3+i) / 2 = 2.5+i.
    EXPECT_FALSE(st.b.wantReadMono(&m, false));
    ASSERT_TRUE(st.b.wantReadMono(&m, true));
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(m[i], 2.5f + i);
    float* sixp[6] = {};
    EXPECT_FALSE(st.b.wantRead51(sixp));
}

TEST(InBuffer2Read, MonoWriterAfterADownMixDoesNotPickItUp)
{
    Buf b(2);
    ASSERT_TRUE(write(b.b, S, { { 100, 0 }, { 200, 0 } }));
    float* m = nullptr;
    ASSERT_TRUE(b.b.wantReadMono(&m, true));
    // The mono writer's scratch must not start from the down-mix of 150. Otherwise 150+1 would be
    // added and the result would become 251 and 351.
    ASSERT_TRUE(write(b.b, M, { { 1, 0 } }));
    expectContent(b.b, S, { { 101, 0 }, { 201, 0 } }, "mono after down-mix");
}

TEST(InBuffer2Read, WidenedReadsOfNarrowContent)
{
    Buf b(6);
    ASSERT_TRUE(write(b.b, M, SrcMono));
    float* six[6] = {};
    ASSERT_TRUE(b.b.wantRead51(six));
    for (int k : { 0, 1, 4, 5 })
        EXPECT_EQ(six[k][3], 4.0f) << k;
    EXPECT_EQ(six[2][3], 0.0f);
    EXPECT_EQ(six[3][3], 0.0f);
    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(b.b.wantReadStereo(&l, &r));
    // Stereo read of mono content hands out one array for both sides.
    EXPECT_EQ(l, r);
}

TEST(InBuffer2Pass, PreparingClearsWhatThePassWrote)
{
    for (Content c : { M, S, X }) {
        Buf b(6);
        // write uses only the first channels that a format needs, so SrcSix serves all three
        // formats.
        ASSERT_TRUE(write(b.b, c, SrcSix));
        b.b.prepCycle(N);
        EXPECT_EQ(held(b.b), E);
        // The pass also resets the write state to zero.
        EXPECT_EQ(b.b.getWriteState(), 0);
        float* six[6] = {};
        // Written as 5.1 again: nothing of the last pass may show through.
        ASSERT_TRUE(b.b.wantWrite51(six));
        b.b.doneWrite51();
        expectContent(
            b.b, X, { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }, "after prepCycle");
    }
}

TEST(InBuffer2Pass, ScratchUsedLastPassIsCleanThisPass)
{
    Buf b(2);
    ASSERT_TRUE(write(b.b, S, { { 0, 0 }, { 0, 0 } }));
    // The mono writer of a stereo buffer uses the scratch; the next pass's mono writer of 1 must
    // not find this 5 still there.
    ASSERT_TRUE(write(b.b, M, { { 5, 0 } }));
    b.b.prepCycle(N);
    ASSERT_TRUE(write(b.b, S, { { 0, 0 }, { 0, 0 } }));
    ASSERT_TRUE(write(b.b, M, { { 1, 0 } }));
    expectContent(b.b, S, { { 1, 0 }, { 1, 0 } }, "second pass");
}

TEST(InBuffer2Pass, ForceMonoMixesAndClears)
{
    Buf b(2);
    ASSERT_TRUE(write(b.b, S, SrcStereo));
    b.b.forceMono(true);
    // Forcing mono mixes stereo 2+i and 3+i into 2.5+i.
    expectContent(b.b, M, { { 2.5f, 1 } }, "forced");
    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(b.b.wantWriteStereo(&l, &r));
    // Widening copied the mono content over the cleared right channel.
    EXPECT_EQ(r[0], 2.5f);
    b.b.doneWriteStereo();
}

TEST(InBuffer2Pass, RenderOutAddsMonoToBothAndStereoPerChannel)
{
    float left[N] = {};
    float right[N] = {};
    Buf m(2);
    ASSERT_TRUE(write(m.b, M, SrcMono));
    // Each renderOut adds into left and right. Mono 1+i goes to both sides, stereo adds 2+i and
    // 3+i, and the expected sums 3+2i and 4+2i leave the 5.1 buffer adding nothing.
    m.b.renderOut(left, right, N);
    Buf s(2);
    ASSERT_TRUE(write(s.b, S, SrcStereo));
    s.b.renderOut(left, right, N);
    Buf six(6);
    ASSERT_TRUE(write(six.b, X, SrcSix));
    six.b.renderOut(left, right, N);
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(left[i], 3.0f + 2 * i);
        EXPECT_EQ(right[i], 4.0f + 2 * i);
    }
}

struct SilenceCase {
    const char* name;
    Content c;
    std::vector<Chan> values;
    bool silent;
};

class Silence : public testing::TestWithParam<SilenceCase> { };

TEST_P(Silence, Detected)
{
    const SilenceCase& c = GetParam();
    Buf b(6);
    ASSERT_TRUE(write(b.b, c.c, c.values));
    // The table puts the threshold at magnitude 0.001 inclusive. A ramp of 0.0001 reaches 0.0015
    // at frame 15 and counts as loud. 5.1 content is reported silent even at 1.
    EXPECT_EQ(b.b.isSilent(), c.silent);
}

INSTANTIATE_TEST_SUITE_P(Table, Silence,
    testing::Values(SilenceCase { "empty", E, {}, true },
        SilenceCase { "mono_at_threshold", M, { { 0.001f, 0 } }, true },
        SilenceCase { "mono_negative_at_threshold", M, { { -0.001f, 0 } }, true },
        SilenceCase { "mono_rising_past_threshold", M, { { 0.0f, 0.0001f } }, false },
        SilenceCase { "mono_above", M, { { -0.0011f, 0 } }, false },
        SilenceCase { "stereo_right_only_loud", S, { { 0, 0 }, { 0.5f, 0 } }, false },
        SilenceCase { "stereo_quiet", S, { { 0.0005f, 0 }, { -0.0005f, 0 } }, true },
        SilenceCase { "six_counts_as_silent", X,
            { { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 } }, true }),
    [](const testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

TEST(InBuffer2Load, QuietBlocksLeaveTheBufferEmpty)
{
    Buf b(2);
    float l[N];
    float r[N];
    for (int i = 0; i < N; ++i) {
        // Alternating ±1e-5 on the left with a zero right channel is loaded as nothing.
        l[i] = (i % 2 != 0 ? 1e-5f : -1e-5f);
        r[i] = 0.0f;
    }
    b.b.loadStereo(l, r, N);
    EXPECT_EQ(held(b.b), E);
    EXPECT_TRUE(b.b.isSilent());
    // The same quiet samples loaded as mono also leave the buffer empty.
    b.b.loadMono(l, N);
    EXPECT_EQ(held(b.b), E);
    // A single 2e-5 sample makes the block load. That is a lower bar than the 0.001 that isSilent
    // uses in the Silence table.
    r[5] = 2e-5f;
    b.b.loadStereo(l, r, N);
    EXPECT_EQ(held(b.b), S);
    float* pl = nullptr;
    float* pr = nullptr;
    ASSERT_TRUE(b.b.wantReadStereo(&pl, &pr));
    // Loaded samples come back exactly, on both channels.
    EXPECT_EQ(pr[5], 2e-5f);
    EXPECT_EQ(pl[4], -1e-5f);
}

TEST(InBuffer2Load, RefusedWhileAWriteIsOpen)
{
    Buf b(2);
    float* p = nullptr;
    ASSERT_TRUE(b.b.wantWriteMono(&p, false));
    // Only the first sample is nonzero; it must not appear in the array of the open write.
    const float loud[N] = { 1.0f };
    b.b.loadMono(loud, N);
    EXPECT_EQ(p[0], 0.0f);
    b.b.doneWriteMono();
}

TEST(InBuffer2Create, RefusalsLeaveTheBufferUnready)
{
    initAudioCopyBuffers();
    struct {
        int frames, channels;
        float* zero;
    } bad[] = { { 0, 2, NullBuffer }, { 64, 0, NullBuffer }, { 64, 7, NullBuffer }, { 64, 2, nullptr } };
    for (auto& c : bad) {
        InBuffer2_c b;
        EXPECT_FALSE(b.create("x", c.frames, c.channels, c.zero, false, true));
        EXPECT_FALSE(b.isReady());
        float* p = nullptr;
        EXPECT_FALSE(b.wantWriteMono(&p, false));
        EXPECT_FALSE(b.wantReadMono(&p, false));
        // A refused buffer hands out nothing and reports silence.
        EXPECT_TRUE(b.isSilent());
    }
    InBuffer2_c good;
    ASSERT_TRUE(good.create("x", 64, 2, NullBuffer, false, true));
    // A failed second create on a ready buffer keeps it ready at its old 64 frames.
    EXPECT_FALSE(good.create("x", 0, 2, NullBuffer, false, true));
    EXPECT_TRUE(good.isReady());
    EXPECT_EQ(good.getFrames(), 64);
    EXPECT_TRUE(good.resize(128));
    EXPECT_EQ(good.getFrames(), 128);
    // A resize to zero frames is refused and leaves the buffer usable.
    EXPECT_FALSE(good.resize(0));
    EXPECT_TRUE(good.isReady());
}

// The host's arrays span a whole block of sub-blocks; the buffer's own
// scratch holds one sub-block.
class HostFed : public testing::Test {
protected:
    // The host arrays span eight sub-blocks, one for each pass of the walk.
    static constexpr int Block = 8 * MaxBlockSize;
    std::vector<float> hostL = std::vector<float>(Block, 0.0f);
    std::vector<float> hostR = std::vector<float>(Block, 0.0f);
    // One pointer per channel into the vectors; setBufPtr hands both to the buffer.
    float* host[2] = { hostL.data(), hostR.data() };
    InBuffer2_c b;

    void SetUp() override
    {
        initAudioCopyBuffers();
        ASSERT_TRUE(b.create("OutBuf", MaxBlockSize, 2, NullBuffer));
        b.setBufPtr(host);
    }
};

// Without setBufPtr the buffer refuses direct writes, stereo writes and stereo reads, even after
// prepCycle.
TEST_F(HostFed, WithoutHostArraysNothingIsHandedOut)
{
    InBuffer2_c fresh;
    ASSERT_TRUE(fresh.create("InBuf", MaxBlockSize, 2, NullBuffer));
    fresh.prepCycle(MaxBlockSize);
    float* p = nullptr;
    float* q = nullptr;
    EXPECT_FALSE(fresh.wantWriteMono(&p, true));
    EXPECT_FALSE(fresh.wantWriteStereo(&p, &q));
    EXPECT_FALSE(fresh.wantReadStereo(&p, &q));
}

TEST_F(HostFed, OffsetsWalkTheHostArraysWhileScratchStaysInItsSlot)
{
    for (int pass = 0; pass < Block / MaxBlockSize; ++pass) {
        b.prepCycle(MaxBlockSize);
        float* l = nullptr;
        float* r = nullptr;
        ASSERT_TRUE(b.wantWriteStereo(&l, &r));
        // The handed-out left array moves by one sub-block per pass through the host array.
        EXPECT_EQ(l, hostL.data() + pass * MaxBlockSize);
        for (int i = 0; i < MaxBlockSize; ++i) {
            l[i] += 1.0f;
            r[i] += 2.0f;
        }
        b.doneWriteStereo();
        // A mono writer of the stereo content goes through the scratch,
        // a block of MaxBlockSize + 5 floats: never past its end.
        float* m = nullptr;
        ASSERT_TRUE(b.wantWriteMono(&m, false));
        for (int i = 0; i < MaxBlockSize; ++i)
            m[i] += 10.0f + pass;
        b.doneWriteMono();
        float* d = nullptr;
        ASSERT_TRUE(b.wantReadMono(&d, true));
        // The last frame of the down-mix checks that the scratch covers the whole sub-block:
        // (11+pass + 12+pass) / 2 = 11.5+pass.
        EXPECT_EQ(d[MaxBlockSize - 1], 11.5f + pass);
        // Advances to the next slice of the host arrays before the next pass.
        b.incOffs(MaxBlockSize);
    }
    for (int i = 0; i < Block; ++i) {
        ASSERT_EQ(hostL[i], 11.0f + i / MaxBlockSize) << i;
        ASSERT_EQ(hostR[i], 12.0f + i / MaxBlockSize) << i;
    }
    // resetOffs brings the offset back to zero.
    b.resetOffs();
    EXPECT_EQ(b.getOffset(), 0);
}

TEST_F(HostFed, DirectMonoWriteGoesToTheHostArray)
{
    b.prepCycle(MaxBlockSize);
    b.incOffs(MaxBlockSize);
    float* p = nullptr;
    ASSERT_TRUE(b.wantWriteMono(&p, true));
    // A direct mono write after one incOffs lands one sub-block into the host's left array.
    EXPECT_EQ(p, hostL.data() + MaxBlockSize);
    b.doneWriteMono();
}

TEST(InBuffer2Offset, OwnSlotsTakeTheOffsetOnlyWhereTheyAreLongEnough)
{
    initAudioCopyBuffers();
    // Neither per voice nor per pass: the offset advances.
    InBuffer2_c b;
    // The buffer's own slots span four sub-blocks, so an offset of two sub-blocks still fits.
    ASSERT_TRUE(b.create("long", 4 * MaxBlockSize, 2, NullBuffer, false, false));
    b.prepCycle(MaxBlockSize);
    b.incOffs(2 * MaxBlockSize);
    float* at = nullptr;
    float* q = nullptr;
    ASSERT_TRUE(b.wantWriteStereo(&at, &q));
    b.doneWriteStereo();
    b.incOffs(2 * MaxBlockSize);
    float* past = nullptr;
    ASSERT_TRUE(b.wantWriteStereo(&past, &q));
    // Beyond the slots' end the pointers stay at their start.
    EXPECT_EQ(past + 2 * MaxBlockSize, at);
    for (int i = 0; i < MaxBlockSize; ++i)
        past[i] = q[i] = 1.0f;
    b.doneWriteStereo();

    InBuffer2_c perPass;
    ASSERT_TRUE(perPass.create("pass", MaxBlockSize, 1, NullBuffer, false, true));
    perPass.incOffs(MaxBlockSize);
    // A per-pass buffer ignores incOffs and keeps its offset at zero.
    EXPECT_EQ(perPass.getOffset(), 0);
}

} // namespace in_buffer2_test
