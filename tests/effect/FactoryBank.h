#pragma once

// The factory bank as the host's programs, for the effect tests that play
// them through the effect object: natively, where the bank is made.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "foundation/OsLib.h"
#include "foundation/Path.h"
#include "framework/FxpFile.h"
#include "framework/SysGlo.h"
#include "tests/effect/VekEffect.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScopedPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A host without a transport.
inline VstIntPtr VSTCALLBACK plainHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr);
}

// A program file loaded as a host loads a program chunk; whether the effect
// took it.
inline bool loadProgramFile(VekEffect& fx, const std::string& file)
{
    const auto id = static_cast<uint32_t>(fx.e->uniqueID);
    const char ids[] = { static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
        static_cast<char>(id), ' ', '\0' };
    std::vector<uint8_t> chunk;
    return FxpFile_c::readFile(Tool::Disk::Path_c(file.c_str()), ids, &chunk) == FxpFile_c::Ok
        && fx.call(effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()) > 0;
}

// A factory program loaded from its file; whether the effect took it.
inline bool loadFactoryProgram(VekEffect& fx, const std::string& program)
{
    return loadProgramFile(fx, std::string(MIRANDEL_FACTORY_BANK_DIR) + "/" + program + ".fxp");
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
