#pragma once

// The Mac OS X stand-in's settings store in a folder of the test's own: set
// up empty, read afresh as a new process would, removed afterwards. Every
// test that touches the store holds one, so no test writes to the real home.
#ifndef _WIN32

#include "platform/macos/StandIn.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class ScopedPreferences {
public:
    ScopedPreferences()
    {
        std::string pattern = ::testing::TempDir() + "mirandel-prefs-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder for the settings store";
        path = pattern;
        setenv("MIRANDEL_PREFS_DIR", path.c_str(), 1);
        MacStandIn::resetPreferences();
    }
    ~ScopedPreferences()
    {
        MacStandIn::resetPreferences();
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScopedPreferences(const ScopedPreferences&) = delete;
    ScopedPreferences& operator=(const ScopedPreferences&) = delete;

    const std::string& folder() const { return path; }

    // What a new process finds: nothing held in memory.
    static void freshProcess() { MacStandIn::resetPreferences(); }

private:
    std::string path;
};

#endif
