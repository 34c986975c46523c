#pragma once

// A virtual X display of our own for a test: Xvfb started on a display
// number it finds free, DISPLAY pointing at it while the object lives, and
// the server stopped (by its process id) at the end. Not available when
// Xvfb is not installed.
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class XvfbDisplay {
public:
    XvfbDisplay()
    {
        // The server picks a free display number itself and writes it to
        // the pipe once it takes connections: tests that start together
        // (and other programs' servers) never share a display.
        int ready[2] = { -1, -1 };
        if (pipe(ready) != 0)
            return;
        server = fork();
        if (server == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, 1);
                dup2(quiet, 2);
            }
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                "tcp", nullptr);
            _exit(127);
        }
        close(ready[1]);
        if (server > 0) {
            std::string number;
            char c = 0;
            pollfd wait { ready[0], POLLIN, 0 };
            while (poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
                number += c;
            if (!number.empty() && c == '\n') {
                name = ":" + number;
                display = XOpenDisplay(name.c_str());
            }
        }
        close(ready[0]);
        if (display == nullptr) {
            stop();
            return;
        }
        const char* before = std::getenv("DISPLAY");
        previous = before != nullptr ? before : "";
        hadPrevious = before != nullptr;
        setenv("DISPLAY", name.c_str(), 1);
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

    // Stops the server now: for a test that ends the program without its
    // destructors (tests/support/Watchdog.h).
    void stop()
    {
        if (server > 0) {
            kill(server, SIGTERM);
            int status = 0;
            waitpid(server, &status, 0);
        }
        server = -1;
    }

private:
    std::string name;
    std::string previous;
    bool hadPrevious = false;
    pid_t server = -1;
    Display* display = nullptr;
};

// The child windows of a window (none when the display knows no such
// window).
inline std::vector<Window> childrenOf(Display* display, Window parent)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0)
        return {};
    std::vector<Window> all(children, children + count);
    if (children != nullptr)
        XFree(children);
    return all;
}

// The only child window of a window (an editor's in its host's); 0 when it
// holds none or several.
inline Window onlyChildOf(Display* display, Window parent)
{
    const std::vector<Window> children = childrenOf(display, parent);
    return children.size() == 1 ? children[0] : 0;
}
