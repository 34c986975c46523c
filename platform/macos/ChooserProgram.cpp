// The desktop's file chooser as a child program: zenity, else kdialog, or the
// program MIRANDEL_FILE_CHOOSER names. It is started with an argument list
// (no shell sees the title, the folder or the name), in a process group of
// its own so that giving up ends whatever it started, and what it prints is
// checked before anyone uses it.

#include "platform/macos/ChooserProgram.h"
#include "platform/macos/CFObject.h"

#include <HIToolbox/Navigation.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough to browse, short enough that a chooser that never answers
// gives the host's window back.
constexpr double kDefaultSeconds = 300.0;
// A path longer than this does not fit a file reference.
constexpr size_t kMaxPathBytes = 1023;
// More than any one path: a program that prints more is not answering.
constexpr size_t kMaxOutputBytes = 16 * 1024;
constexpr size_t kMaxComplaintBytes = 4 * 1024;
// After the polite request to end, how long before the group is killed.
constexpr auto kEndGrace = std::chrono::seconds(1);

enum class Dialect { Zenity, Kdialog };

struct Program {
    std::string path;
    Dialect dialect = Dialect::Zenity;
};

void say(const MacStandIn::NavChooser& shown, const std::string& why)
{
    std::fprintf(stderr, "[chooser] %s: %s\n", shown.windowTitle.c_str(), why.c_str());
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string leafOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The program to run, or why there is none. Only absolute paths are run: a
// relative entry of PATH would run whatever lies in the host's current folder.
bool findProgram(Program& program, std::string& why)
{
    const char* named = std::getenv("MIRANDEL_FILE_CHOOSER");
    if (named != nullptr) {
        program.path = named;
        if (program.path.empty()) {
            why = "no chooser program (MIRANDEL_FILE_CHOOSER is empty)";
            return false;
        }
        if (program.path[0] != '/') {
            why = "MIRANDEL_FILE_CHOOSER must name the program by its absolute path, not \"" + program.path
                + "\"";
            return false;
        }
    } else {
        if (environment("DISPLAY").empty() && environment("WAYLAND_DISPLAY").empty()) {
            why = "no display to show a chooser on";
            return false;
        }
        const std::string path = environment("PATH");
        for (const char* name : { "zenity", "kdialog" }) {
            for (size_t start = 0; start <= path.size();) {
                size_t end = path.find(':', start);
                if (end == std::string::npos)
                    end = path.size();
                const std::string folder = path.substr(start, end - start);
                start = end + 1;
                if (folder.empty() || folder[0] != '/')
                    continue;
                if (isExecutableFile(folder + "/" + name)) {
                    program.path = folder + "/" + name;
                    break;
                }
            }
            if (!program.path.empty())
                break;
        }
        if (program.path.empty()) {
            why = "no chooser program (zenity or kdialog) on the PATH";
            return false;
        }
    }
    program.dialect = leafOf(program.path) == "kdialog" ? Dialect::Kdialog : Dialect::Zenity;
    return true;
}

// A name pattern for the chooser's filter that matches the extension in any
// letter case, as the Mac's filter does: "fxp" gives "*.[fF][xX][pP]". Empty
// for an extension no pattern can carry safely.
std::string patternOf(const std::string& extension)
{
    if (extension.empty())
        return "";
    std::string pattern = "*.";
    for (const char c : extension) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (std::isalnum(u) || c == '_' || c == '-' || c == '+') {
            pattern += c;
        } else {
            return ""; // wildcards, separators, blanks, bytes of other scripts
        }
    }
    return pattern;
}

// The patterns of the dialog's extensions, blank-separated; empty when the
// dialog offers any file ("*") or an extension cannot be carried (the filter
// of the dialog still judges the choice).
std::string patternsOf(const std::vector<std::string>& extensions)
{
    std::string patterns;
    for (const std::string& extension : extensions) {
        const std::string pattern = patternOf(extension);
        if (pattern.empty())
            return "";
        patterns += (patterns.empty() ? "" : " ") + pattern;
    }
    return patterns;
}

// The filter's name: the dialog's message, without the separators of the
// programs' filter texts.
std::string filterName(const MacStandIn::NavChooser& shown)
{
    std::string name = shown.message.empty() ? std::string("Files") : shown.message;
    for (char& c : name) {
        if (c == '|' || c == '\n' || c == '(' || c == ')')
            c = ' ';
    }
    return name;
}

// What the program shows first: the start folder, and for a file to save the
// proposed name in it.
std::string startPath(const MacStandIn::NavChooser& shown)
{
    const std::string folder = shown.location.size() > 1 && shown.location[0] == '/' ? shown.location : "";
    if (shown.kind != MacStandIn::NavChooser::PutFile)
        return folder.empty() ? "" : folder + "/";
    const std::string name = leafOf(shown.saveFileName);
    return folder.empty() ? name : folder + "/" + name;
}

std::vector<std::string> argumentsFor(const Program& program, const MacStandIn::NavChooser& shown)
{
    using Kind = MacStandIn::NavChooser::Kind;
    const std::string start = startPath(shown);
    const std::string patterns = shown.kind == Kind::ChooseFolder ? "" : patternsOf(shown.extensions);
    std::vector<std::string> args { program.path };
    if (program.dialect == Dialect::Zenity) {
        args.push_back("--file-selection");
        if (shown.kind == Kind::ChooseFolder)
            args.push_back("--directory");
        if (shown.kind == Kind::PutFile) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
        if (!shown.windowTitle.empty())
            args.push_back("--title=" + shown.windowTitle);
        if (!start.empty())
            args.push_back("--filename=" + start);
        if (!patterns.empty())
            args.push_back("--file-filter=" + filterName(shown) + " | " + patterns);
        return args;
    }
    if (!shown.windowTitle.empty())
        args.push_back("--title=" + shown.windowTitle);
    switch (shown.kind) {
    case Kind::GetFile:
        args.push_back("--getopenfilename");
        break;
    case Kind::PutFile:
        args.push_back("--getsavefilename");
        break;
    case Kind::ChooseFolder:
        args.push_back("--getexistingdirectory");
        break;
    }
    // Positional: the start comes before the filter, and both begin with
    // '/' or '*', never with an option's '-'.
    const std::string home = environment("HOME");
    const std::string place = !start.empty() && start[0] == '/' ? start : (home.size() > 1 && home[0] == '/' ? home : "");
    if (!place.empty()) {
        args.push_back(place);
        if (!patterns.empty())
            args.push_back(patterns + "|" + filterName(shown));
    }
    return args;
}

// The time a chooser may stay open: MIRANDEL_FILE_CHOOSER_SECONDS when it is
// a positive number of seconds.
double timeLimit()
{
    const std::string text = environment("MIRANDEL_FILE_CHOOSER_SECONDS");
    if (!text.empty()) {
        char* end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        if (end != nullptr && *end == '\0' && std::isfinite(seconds) && seconds > 0.0)
            return seconds;
    }
    return kDefaultSeconds;
}

struct Outcome {
    bool started = false;
    bool finished = false; // it ended by itself within the time
    bool overflow = false; // it printed more than any path
    bool statusKnown = false;
    int status = -1; // exit status, when it exited
    int signal = 0; // the signal that ended it
    std::string output; // what it printed (up to kMaxOutputBytes + 1)
    std::string complaint; // the end of what it printed on its error stream
    std::string why; // why it could not be started
};

void closeBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            close(fds[i]);
        fds[i] = -1;
    }
}

// Reaps the child if it has ended; true when it has (or cannot be waited
// for: the host reaps its children itself).
bool reaped(pid_t child, Outcome& outcome)
{
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
        outcome.statusKnown = true;
        if (WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
        return true;
    }
    return done < 0 && errno == ECHILD;
}

// Ends the child's whole group: politely, then for sure.
void endGroup(pid_t child, Outcome& outcome)
{
    kill(-child, SIGTERM);
    const auto giveUp = Clock::now() + kEndGrace;
    while (Clock::now() < giveUp) {
        if (reaped(child, outcome))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-child, SIGKILL);
    const auto last = Clock::now() + kEndGrace;
    while (Clock::now() < last && !reaped(child, outcome))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Outcome run(const std::vector<std::string>& args, double seconds)
{
    Outcome outcome;
    int out[2] = { -1, -1 }, err[2] = { -1, -1 };
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        outcome.why = std::string("no pipe: ") + std::strerror(errno);
        closeBoth(out);
        closeBoth(err);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // A group of its own, with the signals a program expects: the host's
    // thread may block or ignore some.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    out[1] = err[1] = -1;
    if (spawned != 0) {
        outcome.why = "cannot run " + args[0] + ": " + std::strerror(spawned);
        closeBoth(out);
        closeBoth(err);
        return outcome;
    }
    outcome.started = true;

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    bool outOpen = true, errOpen = true;
    char buffer[4096];
    while (Clock::now() < deadline && !outcome.overflow) {
        if (!outOpen && !errOpen) {
            if (reaped(child, outcome)) {
                outcome.finished = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd fds[2] = { { out[0], static_cast<short>(outOpen ? POLLIN : 0), 0 },
            { err[0], static_cast<short>(errOpen ? POLLIN : 0), 0 } };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = poll(fds, 2, static_cast<int>(std::max<long long>(1, std::min<long long>(left.count(), 1000))));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                std::string& into = i == 0 ? outcome.output : outcome.complaint;
                into.append(buffer, static_cast<size_t>(n));
                if (i == 0 && into.size() > kMaxOutputBytes) {
                    outcome.overflow = true; // more than a path: no answer
                    break;
                }
                if (i == 1 && into.size() > kMaxComplaintBytes)
                    into.erase(0, into.size() - kMaxComplaintBytes);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                (i == 0 ? outOpen : errOpen) = false;
            }
        }
    }
    if (!outcome.finished)
        endGroup(child, outcome);
    closeBoth(out);
    closeBoth(err);
    return outcome;
}

// The last line the program wrote on its error stream.
std::string lastLineOf(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t newline = text.find_last_of('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Whether the printed path is one the dialog could have answered; why not
// when it is not.
bool usable(const MacStandIn::NavChooser& shown, const std::string& path, std::string& why)
{
    using Kind = MacStandIn::NavChooser::Kind;
    if (path.empty() || path[0] != '/') {
        why = "it printed no absolute path";
        return false;
    }
    if (path.size() > kMaxPathBytes || path.find('\0') != std::string::npos
        || !MacStandIn::isValidUtf8(path)) {
        why = "it printed no path a file reference can hold";
        return false;
    }
    if (shown.kind == Kind::PutFile) {
        const size_t slash = path.find_last_of('/');
        const std::string name = path.substr(slash + 1);
        if (name.empty() || name == "." || name == ".." || !isFolder(slash == 0 ? "/" : path.substr(0, slash))) {
            why = "it printed no file name in an existing folder";
            return false;
        }
        if (isFolder(path)) {
            why = "it printed a folder where a file to save was asked for";
            return false;
        }
        return true;
    }
    if (shown.kind == Kind::ChooseFolder) {
        if (!isFolder(path)) {
            why = "it printed no existing folder";
            return false;
        }
        return true;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "it printed no existing file";
        return false;
    }
    if (shown.lists && !shown.lists(path, kNavFilteringBrowserList)) {
        why = "it printed a file this chooser does not offer";
        return false;
    }
    return true;
}

std::vector<std::string> messageArguments(const Program& program, const MacStandIn::Alert& shown)
{
    const std::string& text = shown.explanation.empty() ? shown.message : shown.explanation;
    if (program.dialect == Dialect::Zenity)
        return { program.path, "--info", "--no-markup", "--title=" + shown.message, "--text=" + text };
    // A text that begins like an option would be taken for one.
    return { program.path, "--title=" + shown.message, "--msgbox",
        text.empty() || text[0] != '-' ? text : " " + text };
}

// Starts the program as the grandchild of a child that ends at once, so the
// program is nobody's to wait for. Between fork and exec only calls that are
// safe in the child of a process with threads of its own.
bool startLeftAlone(const std::vector<std::string>& args, std::string& why)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string failed = "[alert] cannot run " + args[0] + "\n";
    const pid_t child = fork();
    if (child < 0) {
        why = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    if (child == 0) {
        const pid_t program = fork();
        if (program == 0) {
            // A group of its own, with the signals a program expects, and
            // nothing to read or to print its answer to.
            setpgid(0, 0);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction standard { };
            standard.sa_handler = SIG_DFL;
            for (int signal = 1; signal < NSIG; ++signal)
                sigaction(signal, &standard, nullptr);
            const int nothing = open("/dev/null", O_RDWR);
            if (nothing >= 0) {
                dup2(nothing, STDIN_FILENO);
                dup2(nothing, STDOUT_FILENO);
            }
            execve(argv[0], argv.data(), environ);
            const ssize_t said = write(STDERR_FILENO, failed.data(), failed.size());
            (void)said;
            _exit(127);
        }
        _exit(program < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // A host that reaps its children itself leaves the status unknown.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        why = "cannot start " + args[0];
        return false;
    }
    return true;
}

} // namespace

namespace MacStandIn {

bool showMessageProgram(const Alert& shown, std::string& why)
{
    Program program;
    if (!findProgram(program, why))
        return false;
    return startLeftAlone(messageArguments(program, shown), why);
}

std::string runChooserProgram(const NavChooser& shown)
{
    Program program;
    std::string why;
    if (!findProgram(program, why)) {
        say(shown, why + ": cancelled");
        return "";
    }
    const double seconds = timeLimit();
    const Outcome outcome = run(argumentsFor(program, shown), seconds);
    const std::string name = leafOf(program.path);
    if (!outcome.started) {
        say(shown, outcome.why + ": cancelled");
        return "";
    }
    if (outcome.overflow) {
        say(shown, name + " printed more than a path: cancelled");
        return "";
    }
    if (!outcome.finished) {
        char limit[32];
        std::snprintf(limit, sizeof(limit), "%g", seconds);
        say(shown, name + " did not answer within " + limit + " s: given up, cancelled");
        return "";
    }
    if (outcome.signal != 0) {
        say(shown, name + " ended by signal " + std::to_string(outcome.signal) + ": cancelled");
        return "";
    }
    // A host that reaps its children itself leaves the status unknown: the
    // output alone tells, and a cancelled chooser prints nothing.
    if (outcome.statusKnown && outcome.status == 1 && outcome.output.empty()) {
        say(shown, "cancelled by the user");
        return "";
    }
    if (outcome.statusKnown && outcome.status != 0) {
        const std::string complaint = lastLineOf(outcome.complaint);
        say(shown, name + " failed (exit status " + std::to_string(outcome.status) + ")"
                + (complaint.empty() ? "" : ": " + complaint) + ": cancelled");
        return "";
    }
    std::string path = outcome.output;
    // One path and its line end: a name may itself hold line breaks.
    if (!path.empty() && path.back() == '\n')
        path.pop_back();
    if (path.empty() && !outcome.statusKnown) {
        say(shown, "cancelled");
        return "";
    }
    if (!usable(shown, path, why)) {
        say(shown, name + " answered, but " + why + ": cancelled");
        return "";
    }
    return path;
}

} // namespace MacStandIn
