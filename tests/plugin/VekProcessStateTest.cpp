// The plug-in lives in the host's process: what the process shares (the C
// library's random generator among it) is as the host left it, however many
// plug-ins it makes, opens, plays and closes meanwhile.
#include "tests/plugin/VekHost.h"
#include "tests/support/Signal.h"

#include <cstdlib>
#include <vector>

namespace vek_process_state {

using namespace vek_test;

using VekProcessState = VekPlugin;

std::vector<int> draws(int n)
{
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(std::rand());
    return values;
}

// A host that seeds the generator for a sequence of its own (a dither, a
// humaniser, a test) gets that sequence whatever the plug-ins do between
// two draws.
TEST_F(VekProcessState, TheHostsRandomSequenceIsItsOwn)
{
    std::srand(1234);
    const std::vector<int> alone = draws(8);

    std::srand(1234);
    std::vector<int> withPlugins = draws(1);
    const audio::Channel sound = audio::chord(48000.0, 4800);
    for (int k = 0; k < 2; ++k) {
        AEffect* e = start(48000.0f);
        ASSERT_NE(e, nullptr);
        run(e, sound, sound);
        call(e, effMainsChanged, 0, 0);
        call(e, effClose);
        made.pop_back();
    }
    const std::vector<int> rest = draws(7);
    withPlugins.insert(withPlugins.end(), rest.begin(), rest.end());
    EXPECT_EQ(withPlugins, alone);
}

} // namespace vek_process_state
