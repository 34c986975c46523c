#pragma once

// The command-line host run as a process of its own whose output a test
// reads line by line: the first lines as the test needs them, the rest on a
// thread of its own while the test drives the host's window.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

class HostProcess {
public:
    // The command (run by the shell) with its standard output read here.
    explicit HostProcess(const std::string& command)
    {
#ifdef _WIN32
        pipe = _popen(command.c_str(), "rb");
#else
        pipe = popen(command.c_str(), "r");
#endif
    }
    ~HostProcess()
    {
        finish();
        if (pipe != nullptr) {
#ifdef _WIN32
            _pclose(pipe);
#else
            pclose(pipe);
#endif
        }
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const
    {
        return pipe != nullptr;
    }
    // The next line (without its line end); false at the end.
    bool readLine(std::string& text)
    {
        char line[512];
        if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr)
            return false;
        text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return true;
    }
    // Reads the remaining lines on a thread into lines().
    void readRest()
    {
        reader = std::thread([this] {
            std::string text;
            while (readLine(text))
                rest.push_back(text);
        });
    }
    // Waits for the host's output to end (the host has ended).
    void finish()
    {
        if (reader.joinable())
            reader.join();
    }
    // The lines read by readRest; read them after finish.
    const std::vector<std::string>& lines() const
    {
        return rest;
    }
    // Those of the host's automation: begin-edit, automate, end-edit.
    std::vector<std::string> edits() const
    {
        std::vector<std::string> found;
        for (const std::string& line : rest)
            if (line.rfind("begin-edit", 0) == 0 || line.rfind("end-edit", 0) == 0
                || line.rfind("automate", 0) == 0)
                found.push_back(line);
        return found;
    }

    // What is wrong with the host's output of one user gesture on entry
    // `index` in an editor it then closed: the gesture's begin, at least
    // one value, its end, and "editor-closed" last. Empty when right.
    std::string gestureFault(int index) const
    {
        const std::vector<std::string> found = edits();
        const std::string entry = std::to_string(index);
        if (found.size() < 3)
            return "fewer than 3 automation lines";
        if (found.front() != "begin-edit " + entry)
            return "first: " + found.front();
        if (found.back() != "end-edit " + entry)
            return "last: " + found.back();
        if (found[1].rfind("automate " + entry + " ", 0) != 0)
            return "second: " + found[1];
        if (rest.empty() || rest.back() != "editor-closed")
            return "the editor was not closed last";
        return "";
    }

private:
    FILE* pipe = nullptr;
    std::thread reader;
    std::vector<std::string> rest;
};
