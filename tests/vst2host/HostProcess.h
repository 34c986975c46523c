#pragma once

// The command-line host run as a process of its own whose output (its
// standard error joined to it) a test reads line by line: the first lines as
// the test needs them, the rest on a thread of its own while the test drives
// the host's window; or all of it, with the exit status.
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

class HostProcess {
public:
    // On Windows the program is started directly: through a shell it would
    // be two processes, and each wine start costs seconds where x86 wine is
    // emulated. Elsewhere the shell runs the command.
    explicit HostProcess(const std::string& command)
    {
#ifdef _WIN32
        SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
        HANDLE write = nullptr;
        if (!CreatePipe(&pipe, &write, &inherit, 0)) {
            pipe = nullptr;
            return;
        }
        SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA start {};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start.hStdOutput = write;
        start.hStdError = write;
        std::string line = command;
        PROCESS_INFORMATION created {};
        const bool ran = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                             &created)
            != FALSE;
        CloseHandle(write);
        if (!ran) {
            CloseHandle(pipe);
            pipe = nullptr;
            return;
        }
        CloseHandle(created.hThread);
        process = created.hProcess;
#else
        pipe = popen((command + " 2>&1").c_str(), "r");
#endif
    }
    ~HostProcess()
    {
        finish();
        close();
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
        std::size_t end = pending.find('\n');
        char buffer[4096];
        while (end == std::string::npos) {
            const std::size_t got = read(buffer, sizeof buffer);
            if (got == 0)
                break;
            pending.append(buffer, got);
            end = pending.find('\n');
        }
        if (pending.empty())
            return false;
        text = pending.substr(0, end);
        pending.erase(0, end == std::string::npos ? end : end + 1);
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

    // Reads all the output there is into `output` and waits for the end:
    // the exit status, or -1 when the process did not run or end normally.
    int readAll(std::string& output)
    {
        output = pending;
        pending.clear();
        char buffer[4096];
        for (std::size_t got; (got = read(buffer, sizeof buffer)) > 0;)
            output.append(buffer, got);
        return close();
    }

private:
    // Up to `size` bytes of the output; 0 at its end. On Windows the output
    // ends with the process: a program it started (wine's desktop, say) may
    // hold the pipe open long after.
    std::size_t read(char* buffer, std::size_t size)
    {
        if (pipe == nullptr)
            return 0;
#ifdef _WIN32
        for (;;) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr))
                return 0; // every writer has gone
            if (waiting > 0) {
                DWORD got = 0;
                return ReadFile(pipe, buffer, DWORD(std::min<std::size_t>(size, waiting)), &got, nullptr) ? got : 0;
            }
            if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) {
                // What the process wrote before it ended is in the pipe now.
                if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0)
                    return 0;
            }
        }
#else
        // What the pipe holds now: fread would wait for a whole buffer, or
        // the host's end, before the test sees its first line.
        ssize_t got = 0;
        do
            got = ::read(fileno(pipe), buffer, size);
        while (got < 0 && errno == EINTR);
        return got > 0 ? std::size_t(got) : 0;
#endif
    }

    int close()
    {
        int status = -1;
#ifdef _WIN32
        if (pipe != nullptr)
            CloseHandle(pipe);
        DWORD code = 0;
        if (process != nullptr && WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0
            && GetExitCodeProcess(process, &code))
            status = int(code);
        if (process != nullptr)
            CloseHandle(process);
        process = nullptr;
#else
        if (pipe != nullptr) {
            const int ended = pclose(pipe);
            status = ended != -1 && WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
        }
#endif
        pipe = nullptr;
        return status;
    }

#ifdef _WIN32
    HANDLE process = nullptr;
    HANDLE pipe = nullptr;
#else
    FILE* pipe = nullptr;
#endif
    std::string pending;
    std::thread reader;
    std::vector<std::string> rest;
};
