// What hosts do from their worker threads before and around opening the
// Vek plug-in: scan it (make objects on several threads at once), name its
// parameters, and give it the saved state, while another thread opens and
// switches it on. Run under AddressSanitizer and ThreadSanitizer, which
// report a second open running into the first, or two threads setting up
// the library's shared data at once.
#include "tests/plugin/VekHost.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vek_test;
using Chunk = std::vector<char>;

// Runs the calls on threads of their own, all let go at the same moment.
void atOnce(const std::vector<std::function<void()>>& calls)
{
    std::atomic<int> waiting { static_cast<int>(calls.size()) };
    std::vector<std::thread> threads;
    for (const auto& c : calls)
        threads.emplace_back([&waiting, &c] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            c();
        });
    for (std::thread& t : threads)
        t.join();
}

struct VekHostThreadsConcurrency : VekPlugin {
    static constexpr float Rate = 44100.0f;

    static Chunk take(AEffect* e, bool preset)
    {
        void* data = nullptr;
        const VstIntPtr n = call(e, effGetChunk, preset ? 1 : 0, 0, &data);
        const char* bytes = static_cast<const char*>(data);
        return n > 0 && bytes != nullptr ? Chunk(bytes, bytes + n) : Chunk();
    }
    static VstIntPtr give(AEffect* e, bool preset, Chunk copy)
    {
        return call(e, effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data());
    }
    // Every text a host shows of each parameter.
    static std::vector<std::string> texts(AEffect* e, VstInt32 opcode)
    {
        std::vector<std::string> all;
        for (int p = 0; p < e->numParams; ++p)
            all.push_back(text(e, opcode, p));
        return all;
    }
    // An opened plug-in with every entry the host writes moved from its default.
    AEffect* moved()
    {
        AEffect* e = start(Rate);
        if (e != nullptr)
            for (int p = 0; p < VekEntry::LoadActivity; ++p)
                e->setParameter(e, p, static_cast<float>((p * 37) % 101) / 100.0f);
        return e;
    }
};

// Worker threads name, label and show the parameters of a plug-in that is
// not open yet, while one thread opens it and another switches it on: it is
// opened once, and every thread reads the texts of one opened plug-in.
TEST_F(VekHostThreadsConcurrency, ParameterTextsOpenThePlugInOnceWhileTheHostOpensIt)
{
    AEffect* reference = make();
    ASSERT_NE(reference, nullptr);
    call(reference, effOpen);
    const std::vector<std::string> names = texts(reference, effGetParamName);
    const std::vector<std::string> labels = texts(reference, effGetParamLabel);
    ASSERT_EQ(names.size(), static_cast<size_t>(VekEntry::Visible));
    for (int round = 0; round < 4; ++round) {
        AEffect* e = make();
        ASSERT_NE(e, nullptr);
        std::vector<std::vector<std::string>> seen(6);
        std::vector<std::function<void()>> calls;
        for (int t = 0; t < 6; ++t) {
            static constexpr VstInt32 kinds[] = { effGetParamName, effGetParamLabel, effGetParamDisplay };
            calls.push_back([e, t, &seen] { seen[t] = texts(e, kinds[t % 3]); });
        }
        calls.push_back([e] { call(e, effOpen); });
        calls.push_back([e] { call(e, effMainsChanged, 0, 1); });
        atOnce(calls);
        for (int t = 0; t < 6; t += 3) {
            EXPECT_EQ(seen[t], names);
            EXPECT_EQ(seen[t + 1], labels);
        }
        EXPECT_EQ(texts(e, effGetParamName), names);
    }
}

// A host gives the saved state (a bank or a program) before it opens the
// plug-in, while a worker names the parameters: the state is taken, and is
// what the plug-in holds once opened and switched on.
TEST_F(VekHostThreadsConcurrency, AChunkGivenBeforeOpenIsKept)
{
    AEffect* source = moved();
    ASSERT_NE(source, nullptr);
    for (const bool preset : { false, true }) {
        const Chunk given = take(source, preset);
        ASSERT_FALSE(given.empty());
        AEffect* e = make();
        ASSERT_NE(e, nullptr);
        VstIntPtr taken = 0;
        atOnce({ [&] { taken = give(e, preset, given); }, [e] { (void)texts(e, effGetParamName); } });
        EXPECT_EQ(taken, static_cast<VstIntPtr>(given.size())) << (preset ? "preset" : "bank");
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, Rate);
        call(e, effSetBlockSize, 0, 64);
        call(e, effMainsChanged, 0, 1);
        EXPECT_EQ(take(e, preset), given) << (preset ? "preset" : "bank");
        for (int p = 0; p < VekEntry::LoadActivity; ++p)
            EXPECT_EQ(e->getParameter(e, p), source->getParameter(source, p)) << p;
    }
}

// An empty chunk (no data, or a size of 0) is refused with 0, before open
// and after, from two threads at once, and changes nothing.
TEST_F(VekHostThreadsConcurrency, AnEmptyChunkIsRefusedAndChangesNothing)
{
    AEffect* unopened = make();
    AEffect* e = moved();
    ASSERT_NE(unopened, nullptr);
    ASSERT_NE(e, nullptr);
    const Chunk bank = take(e, false);
    const Chunk preset = take(e, true);
    for (AEffect* target : { unopened, e }) {
        std::vector<VstIntPtr> answers(4, 99);
        char byte = 0;
        atOnce({ [&] { answers[0] = call(target, effSetChunk, 0, 0, nullptr); },
            [&] { answers[1] = call(target, effSetChunk, 1, 0, nullptr); },
            [&] { answers[2] = call(target, effSetChunk, 0, 0, &byte); },
            [&] { answers[3] = call(target, effSetChunk, 1, 0, &byte); } });
        EXPECT_EQ(answers, std::vector<VstIntPtr>(4, 0));
    }
    EXPECT_EQ(take(e, false), bank);
    EXPECT_EQ(take(e, true), preset);
}

// A host that scans on eight threads makes the first objects of a library
// just loaded all at once: each is made whole, and the library's shared
// data are set up once.
TEST_F(VekHostThreadsConcurrency, EightThreadsMakeTheFirstObjectsOfALibraryAtOnce)
{
    constexpr int Threads = 8;
    for (int n = 0; n < 2; ++n) {
        FreshLibrary library(n);
        ASSERT_NE(library.entry, nullptr) << dlerror();
        std::vector<AEffect*> objects(Threads, nullptr);
        std::vector<std::function<void()>> calls;
        for (int t = 0; t < Threads; ++t)
            calls.push_back([&, t] { objects[t] = library.entry(Host::callback); });
        atOnce(calls);
        for (AEffect* e : objects) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->numParams, VekEntry::Visible);
            EXPECT_EQ(name(e, 0), name(objects[0], 0));
        }
        for (AEffect* e : objects)
            call(e, effClose);
    }
}

} // namespace
