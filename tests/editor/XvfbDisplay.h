#pragma once

// A virtual X display of our own for a test: Xvfb started on a free
// display number, DISPLAY pointing at it while the object lives, and the
// server stopped (by its process id) at the end. Not available when Xvfb
// is not installed.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class XvfbDisplay {
public:
    XvfbDisplay()
    {
        for (int attempt = 0; attempt < 8 && display == nullptr; ++attempt) {
            const int number = 90 + (getpid() + attempt * 7) % 150;
            name = ":" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            server = fork();
            if (server == 0) {
                const int quiet = open("/dev/null", 1);
                if (quiet >= 0) {
                    dup2(quiet, 1);
                    dup2(quiet, 2);
                }
                execlp(
                    "Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr);
                _exit(127);
            }
            for (int wait = 0; wait < 100 && display == nullptr; ++wait) {
                int status = 0;
                if (waitpid(server, &status, WNOHANG) == server) {
                    server = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                display = XOpenDisplay(name.c_str());
            }
            if (display == nullptr)
                stop();
        }
        if (display != nullptr) {
            const char* before = std::getenv("DISPLAY");
            previous = before != nullptr ? before : "";
            hadPrevious = before != nullptr;
            setenv("DISPLAY", name.c_str(), 1);
        }
    }
    ~XvfbDisplay()
    {
        if (display != nullptr)
            XCloseDisplay(display);
        if (hadPrevious)
            setenv("DISPLAY", previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
        stop();
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return display != nullptr; }
    Display* get() const { return display; }

private:
    void stop()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            int status = 0;
            waitpid(server, &status, 0);
        }
        server = -1;
    }

    std::string name;
    std::string previous;
    bool hadPrevious = false;
    pid_t server = -1;
    Display* display = nullptr;
};
