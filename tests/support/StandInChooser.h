#pragma once

// A chooser program for the tests of the Mac OS X stand-in's choosers: a
// shell script in a folder of its own, named as the desktop program whose
// command line it takes ("zenity" or "kdialog"), which writes down its
// arguments, complains on its error stream, and then prints the answer it was
// given and exits with the status it was given, or hangs. While it lives,
// MIRANDEL_FILE_CHOOSER names it; afterwards the variable is as it was.
#ifndef _WIN32

#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

class StandInChooser {
public:
    explicit StandInChooser(const std::string& name = "zenity")
    {
        std::string pattern = ::testing::TempDir() + "mirandel-chooser-program-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary folder for the chooser program";
        folder = pattern;
        program = folder + "/" + name;
        // Its own PATH: the tests choose the PATH the chooser is found on.
        std::ofstream(program) << "#!/bin/sh\n"
                                  "PATH=/usr/bin:/bin\n"
                                  "here=${0%/*}\n"
                                  "for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done > \"$here/args\"\n"
                                  "echo 'the stand-in chooser complains' >&2\n"
                                  "if [ -e \"$here/hang\" ]; then\n"
                                  "  sleep 600 & echo $! > \"$here/sleeper\"; wait\n"
                                  "fi\n"
                                  "[ -e \"$here/answer\" ] && cat \"$here/answer\"\n"
                                  "exit \"$(cat \"$here/status\")\"\n";
        chmod(program.c_str(), 0755);
        answer("", 1);
        ScopedEnvironment::set("MIRANDEL_FILE_CHOOSER", program);
        ScopedEnvironment::unset("MIRANDEL_FILE_CHOOSER_SECONDS");
    }
    ~StandInChooser()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    StandInChooser(const StandInChooser&) = delete;
    StandInChooser& operator=(const StandInChooser&) = delete;

    // What the next run prints (exactly these bytes) and its exit status.
    void answer(const std::string& bytes, int status = 0)
    {
        std::ofstream(folder + "/answer", std::ios::binary) << bytes;
        std::ofstream(folder + "/status") << status;
        std::filesystem::remove(folder + "/args");
    }
    // The next run never answers (it waits for a child of its own).
    void hang() { std::ofstream(folder + "/hang") << "1"; }

    bool ran() const { return std::filesystem::exists(folder + "/args"); }
    // The arguments of the last run, the program's own name first.
    std::vector<std::string> arguments() const
    {
        std::ifstream file(folder + "/args", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> args { program };
        for (size_t start = 0; start < all.size();) {
            const size_t end = all.find('\0', start);
            args.push_back(all.substr(start, end - start));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return args;
    }
    // The process id of the child a hanging run started; 0 before.
    int sleeper() const
    {
        int pid = 0;
        std::ifstream(folder + "/sleeper") >> pid;
        return pid;
    }

    const std::string& path() const { return program; }
    const std::string& place() const { return folder; }

private:
    ScopedEnvironment environment { "MIRANDEL_FILE_CHOOSER", "MIRANDEL_FILE_CHOOSER_SECONDS" };
    std::string folder;
    std::string program;
};

#endif
