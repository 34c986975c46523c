// The records hosts exchange with the plug-in, field by field, for the width
// of this build: a wrong offset compiles nowhere. The win32 build checks the
// 32-bit column, every other build the 64-bit one.
#include "platform/vst2/VstRecords.h"

#include <gtest/gtest.h>

namespace {

// True when pointers take eight bytes, so every assert below checks the 64-bit column, and false
// on a 32-bit build such as win32.
constexpr bool wide = sizeof(void*) == 8;

// Picks this build's offset. For example, at(8, 4) for dispatcher gives 8 on 64-bit and 4 on
// 32-bit, because the four-byte magic before it is followed by a gap up to pointer alignment only
// on 64-bit.
constexpr std::size_t at(std::size_t offset64, std::size_t offset32)
{
    return wide ? offset64 : offset32;
}

static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == at(8, 4));
static_assert(offsetof(AEffect, process) == at(16, 8));
static_assert(offsetof(AEffect, setParameter) == at(24, 12));
static_assert(offsetof(AEffect, getParameter) == at(32, 16));
static_assert(offsetof(AEffect, numPrograms) == at(40, 20));
static_assert(offsetof(AEffect, numParams) == at(44, 24));
static_assert(offsetof(AEffect, numInputs) == at(48, 28));
static_assert(offsetof(AEffect, numOutputs) == at(52, 32));
static_assert(offsetof(AEffect, flags) == at(56, 36));
// From flags to resvd1 the 64-bit column steps 56 to 64 while the 32-bit one steps 36 to 40, so a
// pointer-wide field after a four-byte one is where the columns part.
static_assert(offsetof(AEffect, resvd1) == at(64, 40));
static_assert(offsetof(AEffect, resvd2) == at(72, 44));
static_assert(offsetof(AEffect, initialDelay) == at(80, 48));
static_assert(offsetof(AEffect, realQualities) == at(84, 52));
static_assert(offsetof(AEffect, offQualities) == at(88, 56));
static_assert(offsetof(AEffect, ioRatio) == at(92, 60));
static_assert(offsetof(AEffect, object) == at(96, 64));
static_assert(offsetof(AEffect, user) == at(104, 68));
static_assert(offsetof(AEffect, uniqueID) == at(112, 72));
static_assert(offsetof(AEffect, version) == at(116, 76));
static_assert(offsetof(AEffect, processReplacing) == at(120, 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == at(128, 84));
static_assert(offsetof(AEffect, future) == at(136, 88));
// future starts at 136 of 192 bytes on 64-bit and at 88 of 144 on 32-bit, leaving 56 bytes in
// both, so its size does not follow the pointer width.
static_assert(sizeof(AEffect) == at(192, 144));

// These offsets hold one value for both widths, which holds only while no pointer-sized field
// comes before them.
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstEvents, reserved) == at(8, 4));
static_assert(offsetof(VstEvents, events) == at(16, 8));
static_assert(offsetof(VstTimeInfo, ppqPos) == 24);
static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(ERect, right) == 6);
static_assert(sizeof(VstKeyCode) == 8 && offsetof(VstKeyCode, modifier) == 5);

// The third case uses bytes above 0x7f, which a signed char would spread into the higher bytes if
// the packing did not keep each character to its own byte.
TEST(VstAbi, FourCharacterCodesPackTheirFirstCharacterHigh)
{
    EXPECT_EQ(vstFourCC("QmV0"), 0x516D5630);
    EXPECT_EQ(kEffectMagic, 0x56737450);
    EXPECT_EQ(vstFourCC("\xff\xfe\xfd\xfc"), static_cast<VstInt32>(0xfffefdfcu));
}

} // namespace
