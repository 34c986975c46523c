// The product's state as the host carries it: bank and program chunks that
// come back byte for byte, and hostile chunks and parameter values, which
// are refused or kept in range and leave the state as it was. The same
// tests run against the Linux plug-in and, under wine, its Windows DLLs.
#include "tests/product/ProductHost.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using namespace product_test;

using Bytes = std::vector<std::uint8_t>;

// An opened object with parameters away from their defaults.
AEffect* shaped(Product& fixture)
{
    AEffect* e = fixture.make();
    Product::call(e, effOpen);
    Product::resume(e);
    e->setParameter(e, 0, 0.25f);
    e->setParameter(e, 1, 0.75f);
    return e;
}

TEST_F(Product, ChunksComeBackByteForByteInAnotherObject)
{
    for (bool program : { false, true }) {
        AEffect* source = shaped(*this);
        const Bytes saved = chunkOf(source, program);
        ASSERT_FALSE(saved.empty()) << program;
        AEffect* target = make();
        call(target, effOpen);
        resume(target);
        Bytes copy = saved;
        EXPECT_NE(
            call(target, effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 0)
            << program;
        EXPECT_FLOAT_EQ(target->getParameter(target, 0), 0.25f) << program;
        EXPECT_FLOAT_EQ(target->getParameter(target, 1), 0.75f) << program;
        EXPECT_EQ(chunkOf(target, program), saved) << program;
        close(source);
        close(target);
    }
}

// Every shortened copy, copies with the bytes of each position scrambled,
// and wholly foreign bytes: none may crash the object or change its state.
TEST_F(Product, HostileChunksLeaveTheStateAsItWas)
{
    for (bool program : { false, true }) {
        AEffect* e = shaped(*this);
        const Bytes valid = chunkOf(e, program);
        const Bytes bank = chunkOf(e, false);
        const Bytes current = chunkOf(e, true);
        ASSERT_FALSE(valid.empty());
        std::vector<Bytes> hostile;
        for (std::size_t n = 0; n < valid.size(); ++n) {
            hostile.emplace_back(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
        }
        for (std::size_t at = 0; at < valid.size(); at += 3) {
            Bytes scrambled = valid;
            scrambled[at] ^= 0xA5;
            hostile.push_back(scrambled);
        }
        hostile.push_back(Bytes(valid.size(), 0x00));
        hostile.push_back(Bytes(valid.size(), 0xFF));
        hostile.push_back(Bytes(4096, 0x7F));
        // A chunk the object could not read leaves none of its parts
        // behind: the object saves as it did before. One it read in part
        // (a scrambled value) still leaves values in range.
        int refused = 0;
        for (const Bytes& chunk : hostile) {
            Bytes copy = chunk;
            const Bytes before = chunkOf(e, program);
            if (call(e, effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(copy.size()),
                    copy.empty() ? nullptr : copy.data())
                == 0) {
                ++refused;
                ASSERT_EQ(chunkOf(e, program), before) << "refused chunk of " << copy.size() << " bytes";
            }
            const float volume = e->getParameter(e, 0);
            ASSERT_TRUE(std::isfinite(volume) && volume >= 0.0f && volume <= 1.0f);
        }
        // The empty and the shortest copies, at least, are no chunk at all.
        EXPECT_GT(refused, 0) << program;
        // A valid chunk still sets the object back.
        Bytes restore = bank;
        EXPECT_NE(call(e, effSetChunk, 0, static_cast<VstIntPtr>(restore.size()), restore.data()), 0);
        EXPECT_EQ(chunkOf(e, false), bank);
        EXPECT_EQ(chunkOf(e, true), current);
        std::vector<float> out = block(e, 4);
        for (float sample : out) {
            EXPECT_TRUE(std::isfinite(sample));
        }
        close(e);
    }
}

TEST_F(Product, HostileParameterValuesStayInRangeAndReachNothingElse)
{
    AEffect* e = shaped(*this);
    const float inf = std::numeric_limits<float>::infinity();
    for (float value : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, -1.0f, 2.0f, 1e30f, -0.0f,
             std::numeric_limits<float>::denorm_min() }) {
        e->setParameter(e, 0, value);
        const float got = e->getParameter(e, 0);
        EXPECT_TRUE(std::isfinite(got) && got >= 0.0f && got <= 1.0f) << value << " gave " << got;
        EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.75f) << value;
        for (VstInt32 index : { -1, 2, 1 << 30, std::numeric_limits<VstInt32>::min() }) {
            e->setParameter(e, index, value);
        }
        for (float sample : block(e, 16)) {
            ASSERT_TRUE(std::isfinite(sample)) << value;
        }
    }
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.75f);
}

} // namespace
