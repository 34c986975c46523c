// The framework's plug-in object as a host meets it: the test product loaded
// from its shared library and driven only through the AEffect record, with a
// host that answers its product and vendor texts.
#include "tests/product/ProductHost.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace product_test;

// A fresh object's record, before any open: the host's unique id, two inputs, two outputs and two
// parameters, and every query counter still at zero.
TEST_F(Product, ColdOpenBindsTheFrameworkAndCloseDeletesTheObject)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->uniqueID, kProduct);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numParams, 2);
    // Of the three flags masked here, the object must set replacing and program chunks but never
    // the synth flag.
    EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth),
        effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(ask(e, QueryOpened), 0);
    EXPECT_EQ(ask(e, QueryOpeningCounter), 0);
    EXPECT_EQ(ask(e, QueryRegistry), 0);
    EXPECT_EQ(ask(e, QueryTimer), 0);

    call(e, effOpen);
    EXPECT_EQ(ask(e, QueryOpened), 1);
    EXPECT_EQ(ask(e, QueryRegistry),
        4); // the framework's global and per-instrument settings, the instrument, the levels
    EXPECT_EQ(ask(e, QueryTimer), 1);
    // The opening counter reads zero again once effOpen has returned, so nothing is left mid-open.
    EXPECT_EQ(ask(e, QueryOpeningCounter), 0);
    // No host call is left counted; the idle timer, running on its own
    // thread from now on, counts itself for the moment of each tick.
    EXPECT_TRUE(noHostCall(e));
    // A second open changes nothing.
    call(e, effOpen);
    // A repeated effOpen keeps the registry at four entries instead of adding a second set.
    EXPECT_EQ(ask(e, QueryRegistry), 4);

    // QueryLive counts the library's live objects, whichever one is asked: a second make raises it
    // to 2, and after e is closed it is read through other.
    EXPECT_EQ(ask(e, QueryLive), 1);
    AEffect* other = make();
    EXPECT_EQ(ask(other, QueryLive), 2);
    // close erases e from made, so the fixture's destructor closes only other and never dispatches
    // to e again.
    close(e);
    EXPECT_EQ(ask(other, QueryLive), 1);
}

// Closing works on an object that has rendered and is still resumed, and on one never opened; a
// fresh probe's live count of 1 shows both were deleted.
TEST_F(Product, WarmCloseAfterRunningAndCloseWithoutOpen)
{
    AEffect* e = make();
    call(e, effOpen);
    call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(e, effSetBlockSize, 0, 64);
    resume(e);
    block(e);
    suspend(e);
    resume(e);
    block(e);
    AEffect* never = make();
    EXPECT_EQ(ask(never, QueryLive), 2);
    close(e); // while resumed
    close(never); // never opened
    AEffect* probe = make();
    EXPECT_EQ(ask(probe, QueryLive), 1);
}

// A resume on an unopened object opens it and, with no rate from the host, takes 44100.
TEST_F(Product, ResumeWithoutOpenOpensAndTakes44100)
{
    AEffect* e = make();
    resume(e);
    EXPECT_EQ(ask(e, QueryOpened), 1);
    EXPECT_EQ(ask(e, QueryRateKnown), 1);
    EXPECT_EQ(ask(e, QueryRate), 44100);
    EXPECT_EQ(ask(e, QueryResumes), 1);
    EXPECT_EQ(ask(e, QueryReady), 1);
    EXPECT_TRUE(noHostCall(e)); // resume's own count is taken back
    // wantMidi counts audioMasterWantMidi callbacks, and at least one comes during this implicit
    // open and resume.
    EXPECT_GE(Host::wantMidi, 1);
    // A rate the host set stays across resumes.
    call(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    suspend(e);
    resume(e);
    EXPECT_EQ(ask(e, QueryRate), 96000);
    EXPECT_EQ(ask(e, QueryResumes), 2);
}

// A sample rate alone also opens the object, and the later resume keeps that rate rather than
// falling back to 44100.
TEST_F(Product, SetSampleRateWithoutOpenOpens)
{
    AEffect* e = make();
    call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(ask(e, QueryOpened), 1);
    EXPECT_EQ(ask(e, QueryRate), 48000);
    EXPECT_EQ(ask(e, QueryReady), 1);
    resume(e);
    EXPECT_EQ(ask(e, QueryRate), 48000);
}

class SampleRate : public Product, public ::testing::WithParamInterface<float> { };

// The rates straddle the threshold: 1000 itself is not above it and stays unknown, while 1000.5 is
// known.
TEST_P(SampleRate, OnlyRatesAbove1000AreKnownAndMakeTheObjectReady)
{
    const float rate = GetParam();
    const bool known = rate > 1000.0f;
    AEffect* e = make();
    resume(e);
    call(e, effSetSampleRate, 0, 0, nullptr, rate);
    EXPECT_EQ(ask(e, QueryRateKnown), known ? 1 : 0);
    EXPECT_EQ(ask(e, QueryReady), known ? 1 : 0);
    // The audio path keeps running either way.
    std::vector<float> out = block(e, 4);
    // block feeds the left channel 0.01 * n, so frame 2 passes through as 0.02 whether or not the
    // rate is known.
    EXPECT_FLOAT_EQ(out[2], 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleRate, ::testing::Values(1.0f, 999.0f, 1000.0f, 1000.5f, 8000.0f));

// One host as the callback describes it (product text, vendor text, vendor version) and the host
// id and version the object should derive from them.
struct HostCase {
    const char* product;
    const char* vendor;
    VstIntPtr hostVersion;
    VstIntPtr id;
    VstIntPtr version;
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << '"' << c.product << "\" / \"" << c.vendor << '"';
}

class HostIdentity : public Product, public ::testing::WithParamInterface<HostCase> { };

// The object asks the host before any open: QueryHost already has the expected id right after
// make.
TEST_P(HostIdentity, ProductTextPrefixesLaterRowsWin)
{
    const HostCase& c = GetParam();
    Host::product = c.product;
    Host::vendor = c.vendor;
    Host::vendorVersion = c.hostVersion;
    AEffect* e = make();
    EXPECT_EQ(ask(e, QueryHost), c.id);
    EXPECT_EQ(ask(e, QueryHostVersion), c.version);
    call(e, effOpen); // asks once more
    EXPECT_EQ(ask(e, QueryHost), c.id);
    EXPECT_EQ(ask(e, QueryHostVersion), c.version);
}

// Worked rows: empty texts give id 20 and version 0; "SingerSongWriter" with vendor version 7
// keeps 7, "SingerSongWriter9 Pro" gives 9 whatever the host says, and "SingerSongWriter13" falls
// back to the host's 4; vendor "Muse Research" gives 16, yet "REAPER" under that vendor still
// gives 15.
INSTANTIATE_TEST_SUITE_P(Table, HostIdentity,
    ::testing::Values(HostCase { "", "", 0, 20, 0 }, HostCase { "Unknown Host", "Someone", 3, 20, 3 },
        HostCase { "Cubase VST", "", 0, 0, 0 }, HostCase { "Cubasis", "", 0, 0, 0 },
        HostCase { "Nuendo", "", 0, 0, 0 }, HostCase { "ProTools", "", 0, 1, 0 },
        HostCase { "Live 8", "", 0, 5, 0 }, HostCase { "Fruity Wrapper", "", 0, 6, 0 },
        HostCase { "Orion", "", 0, 4, 0 }, HostCase { "Logic Pro", "", 0, 2, 0 },
        HostCase { "Making Waves", "", 0, 8, 0 }, HostCase { "MultitrackStudio", "", 0, 9, 0 },
        HostCase { "SingerSongWriter", "", 7, 10, 7 }, HostCase { "SingerSongWriter9 Pro", "", 7, 10, 9 },
        HostCase { "SingerSongWriter10", "", 0, 10, 10 }, HostCase { "SingerSongWriter11", "", 0, 10, 11 },
        HostCase { "SingerSongWriter12", "", 0, 10, 12 }, HostCase { "SingerSongWriter13", "", 4, 10, 4 },
        HostCase { "Cakewalk", "", 0, 11, 0 }, HostCase { "Samplitude", "", 0, 12, 0 },
        HostCase { "Tracktion", "", 0, 13, 0 }, HostCase { "GarageBand", "", 0, 14, 0 },
        HostCase { "Receptor", "", 0, 16, 0 }, HostCase { "Cubase", "Muse Research", 0, 16, 0 },
        HostCase { "Anything", "Muse Research Inc.", 0, 16, 0 },
        // Rows after the vendor rule still win over it.
        HostCase { "REAPER", "Muse Research", 0, 15, 0 }, HostCase { "Chainer", "", 0, 17, 0 },
        HostCase { "FX Teleport Server", "", 0, 18, 0 }, HostCase { "Kore 2", "", 0, 19, 0 },
        // Prefixes are compared as they stand: case and position count.
        HostCase { "reaper", "", 0, 20, 0 }, HostCase { "My Cubase", "", 0, 20, 0 },
        HostCase { "Muse Research", "Cubase", 0, 20, 0 }));

// Each text opcode returns 1 and writes the object's own names into the host's buffer.
TEST_F(Product, IdentityTextsAndVersion)
{
    AEffect* e = make();
    char text[256] = {};
    EXPECT_EQ(call(e, effGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "mirandel TestProduct");
    EXPECT_EQ(call(e, effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "mirandel TestProduct");
    EXPECT_EQ(call(e, effGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Quarvel");
    EXPECT_EQ(call(e, effGetVendorVersion), 1030);
    // The category is an effect, matching the absent synth flag, while all 16 MIDI input channels
    // are offered.
    EXPECT_EQ(call(e, effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(call(e, effGetNumMidiInputChannels), 16);
    // A vendor request that is not the wheel is not taken.
    EXPECT_EQ(call(e, effVendorSpecific, vstFourCC("stCA"), vstFourCC("Whee"), nullptr, 1.0f), 0);
}

struct CanDoCase {
    const char* text;
    VstIntPtr answer;
};

void PrintTo(const CanDoCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class CanDo : public Product, public ::testing::WithParamInterface<CanDoCase> { };

// effCanDo answers 1 for exactly five texts and -1 for the rest, including the empty text and the
// plural near-miss "sendVstMidiEvents".
TEST_P(CanDo, FiveYesEverythingElseNo)
{
    AEffect* e = make();
    char text[64] = {};
    // The text goes into a writable buffer because the dispatcher takes a non-const pointer.
    std::strcpy(text, GetParam().text);
    EXPECT_EQ(call(e, effCanDo, 0, 0, text), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Texts, CanDo,
    ::testing::Values(CanDoCase { "receiveVstEvents", 1 }, CanDoCase { "receiveVstMidiEvent", 1 },
        CanDoCase { "sendVstEvents", 1 }, CanDoCase { "sendVstMidiEvent", 1 },
        CanDoCase { "midiProgramNames", 1 }, CanDoCase { "bypass", -1 }, CanDoCase { "", -1 },
        CanDoCase { "sendVstMidiEvents", -1 }, CanDoCase { "receiveVstTimeInfo", -1 }));

// At default parameters the input comes out unchanged; then volume 0.5 and balance fully right are
// set.
TEST_F(Product, PassesTheInputThroughWithItsParameters)
{
    AEffect* e = make();
    resume(e);
    std::vector<float> out = block(e, 8);
    for (int n = 0; n < 8; ++n) {
        EXPECT_FLOAT_EQ(out[n], 0.01f * n);
        EXPECT_FLOAT_EQ(out[8 + n], -0.02f * n);
    }
    e->setParameter(e, 0, 0.5f);
    e->setParameter(e, 1, 1.0f); // all right
    out = block(e, 8);
    // At frame 7 the inputs are 0.07 left and -0.14 right: full right balance silences the left,
    // and the right is halved to -0.07.
    EXPECT_FLOAT_EQ(out[7], 0.0f);
    EXPECT_FLOAT_EQ(out[15], 0.5f * -0.14f);
    char text[256] = {};
    call(e, effGetParamDisplay, 0, 0, text);
    // A volume of 0.5 displays as -6.02, which matches 20 * log10(0.5) to two places.
    EXPECT_STREQ(text, "-6.02");
    call(e, effGetParamName, 1, 0, text);
    EXPECT_STREQ(text, "Balance");
}

// Two objects get different host texts, rates and parameter writes, and none of it may leak from
// one into the other.
TEST_F(Product, TwoObjectsKeepTheirOwnState)
{
    Host::product = "REAPER";
    AEffect* a = make();
    resume(a);
    Host::product = "Logic";
    AEffect* b = make();
    // 900 is below the 1000 threshold, so b is opened by this call but stays not ready.
    call(b, effSetSampleRate, 0, 0, nullptr, 900.0f);
    call(a, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    a->setParameter(a, 0, 0.25f);

    EXPECT_EQ(ask(a, QueryHost), 15);
    EXPECT_EQ(ask(b, QueryHost), 2);
    EXPECT_EQ(ask(a, QueryRate), 96000);
    EXPECT_EQ(ask(b, QueryRate), 900);
    EXPECT_EQ(ask(a, QueryReady), 1);
    EXPECT_EQ(ask(b, QueryReady), 0);
    // b's volume still reads 1.0, untouched by a's write of 0.25.
    EXPECT_FLOAT_EQ(b->getParameter(b, 0), 1.0f);
    EXPECT_EQ(ask(a, QueryResumes), 1);
    EXPECT_EQ(ask(b, QueryResumes), 0);
    EXPECT_EQ(ask(a, QueryRegistry), 4);
    EXPECT_EQ(ask(b, QueryRegistry), 4);
    // After a closes, b stays opened with its timer and still renders: out[3] is the left input at
    // frame 3, 0.03.
    close(a);
    EXPECT_EQ(ask(b, QueryOpened), 1);
    EXPECT_EQ(ask(b, QueryTimer), 1);
    std::vector<float> out = block(b, 4);
    EXPECT_FLOAT_EQ(out[3], 0.03f);
}

// The host's parameters go through the object's parameter table: a write
// marks its control and the ones linked with it for the editor; indexes
// past the visible ones reach nothing; every text fits the host's buffer.
TEST_F(Product, ParametersGoThroughTheTable)
{
    AEffect* e = make();
    resume(e);
    // Each QueryDirty read clears the mask, so this first read drops earlier marks and each later
    // read shows only the write just before it.
    ask(e, QueryDirty);
    e->setParameter(e, 0, 0.25f);
    EXPECT_EQ(ask(e, QueryDirty), (1 << 0) | (1 << 2)); // the volume and its linked entry
    EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.25f);
    e->setParameter(e, 1, 0.75f);
    EXPECT_EQ(ask(e, QueryDirty), 1 << 1);
    // Index 2 and up, and negative ones, are outside the table: writes mark nothing and reads give
    // 0.
    for (VstInt32 h : { 2, 48, 49, 128 + 3, -1 }) {
        e->setParameter(e, h, 0.5f);
        EXPECT_EQ(e->getParameter(e, h), 0.0f) << h;
    }
    EXPECT_EQ(ask(e, QueryDirty), 0);
    EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.25f);
    for (VstInt32 opcode : { effGetParamName, effGetParamLabel, effGetParamDisplay }) {
        for (VstInt32 h = 0; h < e->numParams; ++h) {
            char text[64];
            // The 0x7f fill shows the writes: a terminator must fall within kVstMaxParamStrWritten
            // bytes and every byte past it stays untouched.
            std::memset(text, 0x7f, sizeof text);
            call(e, opcode, h, 0, text);
            EXPECT_NE(std::memchr(text, 0, kVstMaxParamStrWritten), nullptr) << opcode << " " << h;
            for (size_t i = kVstMaxParamStrWritten; i < sizeof text; ++i) {
                ASSERT_EQ(text[i], 0x7f) << opcode << " " << h;
            }
        }
    }
    char text[64] = {};
    call(e, effGetParamName, 0, 0, text);
    EXPECT_STREQ(text, "Volume");
}

} // namespace
