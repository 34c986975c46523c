#pragma once

// The factory bank as the host's programs, for the effect tests that play
// them through the effect object: natively, where the bank is made.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "foundation/OsLib.h"
#include "framework/SysGlo.h"
#include "tests/effect/VekEffect.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScopedPreferences.h"

#include <gtest/gtest.h>

#include <string>

// A host without a transport.
inline VstIntPtr VSTCALLBACK plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr);
}

// A settings store of the test's own, its startup preset in the factory
// bank: the host's programs are the bank's.
class FactoryBankTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string startup
            = std::string(MIRANDEL_FACTORY_BANK_DIR) + "/" + SysGlo_c::FactoryStartupProgram + ".fxp";
        ASSERT_TRUE(OsLib_c::rememberStringCore("mirandel_SPP", startup.c_str()));
    }
    ScopedPreferences preferences;
};

#endif
