#pragma once

// The command-line host run as a process of its own whose output (its
// standard error joined to it) a test reads line by line: the first lines as
// the test needs them, the rest on a thread of its own while the test drives
// the host's window; or all of it, with the exit status.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/wait.h>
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
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0))
            return;
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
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
            CloseHandle(read);
            return;
        }
        CloseHandle(created.hThread);
        process = created.hProcess;
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(read), _O_RDONLY | _O_BINARY);
        pipe = descriptor < 0 ? nullptr : _fdopen(descriptor, "rb");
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

    // Reads all the output there is into `output` and waits for the end:
    // the exit status, or -1 when the process did not run or end normally.
    int readAll(std::string& output)
    {
        char buffer[4096];
        std::size_t got = 0;
        while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        return close();
    }

private:
    int close()
    {
        int status = -1;
#ifdef _WIN32
        if (pipe != nullptr)
            std::fclose(pipe);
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
#endif
    FILE* pipe = nullptr;
    std::thread reader;
    std::vector<std::string> rest;
};
