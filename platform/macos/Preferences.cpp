// Preferences of the stand-in: one text file per domain, one value per line
// ("s", "i" or "r" for string, integer or real, a tab, the key, a tab, the
// value; backslash, tab, line feed and carriage return escaped).

#include "platform/macos/CFObject.h"
#include "platform/macos/StandIn.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the field matching kind is used: writeFile writes text for 's', integer for 'i' and real
// for 'r'.
struct Entry {
    char kind = 's'; // 's' string, 'i' integer, 'r' real
    std::string text;
    int64_t integer = 0;
    double real = 0.0;
};

// values is loaded lazily and replaced by the merged result on each successful synchronisation.
// pending maps a key to its new entry, or to nullopt for a removal.
struct Domain {
    bool loaded = false;
    std::map<std::string, Entry> values; // the file with our changes over it
    std::map<std::string, std::optional<Entry>> pending; // changes since the last synchronisation
};

std::mutex& guard()
{
    // Guards domains() and every Domain inside it.
    static std::mutex m;
    return m;
}

// Keyed by the domain's file, so a new folder means new domains.
std::map<std::string, Domain>& domains()
{
    static std::map<std::string, Domain> d;
    return d;
}

std::string environment(const char* name)
{
    // An unset variable and an empty one both give "".
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The file of a domain, or empty when the combination is not kept.
std::string fileOf(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    // Only the current-user, any-host pair is kept. Any-application maps to ".GlobalPreferences".
    // Empty names, current-application, names with a slash, "." and ".." are refused so the name
    // stays one file inside the folder: "Sample" becomes folder + "/Sample.prefs".
    if (!MacStandIn::isString(applicationID) || MacStandIn::textOf(userName) != "kCFPreferencesCurrentUser"
        || MacStandIn::textOf(hostName) != "kCFPreferencesAnyHost")
        return "";
    std::string domain = MacStandIn::textOf(applicationID);
    if (domain == "kCFPreferencesAnyApplication")
        domain = ".GlobalPreferences";
    if (domain.empty() || domain == "kCFPreferencesCurrentApplication"
        || domain.find('/') != std::string::npos || domain == "." || domain == "..")
        return "";
    const std::string folder = MacStandIn::preferencesFolder();
    return folder.empty() ? "" : folder + "/" + domain + ".prefs";
}

std::string escape(const std::string& text)
{
    // The inverse of unescape: a tab in "a<tab>b" becomes backslash-t, giving "a\tb".
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // A lone trailing backslash, or any escape other than \\, \t, \n and \r, makes the whole
        // text fail.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out.push_back('\\');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Reads a domain file; a missing file is an empty domain. Lines that do not
// parse are skipped.
std::map<std::string, Entry> readFile(const std::string& path)
{
    std::map<std::string, Entry> values;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return values;
    std::string line;
    // The last line is handled even without a final line feed, because EOF also ends a line. An
    // empty last line fails the tab test and is skipped.
    for (int c = 0; c != EOF;) {
        c = std::fgetc(file);
        if (c != '\n' && c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        // tab1 == 1 means the kind is exactly one character before the first tab. The key lies
        // between the tabs and the value is everything after the second tab.
        if (tab1 == 1 && tab2 != std::string::npos) {
            const auto key = unescape(line.substr(2, tab2 - 2));
            const auto text = unescape(line.substr(tab2 + 1));
            Entry entry;
            entry.kind = line[0];
            // Keys and texts are C texts to every caller: no NUL inside.
            bool good = key && text && !key->empty() && MacStandIn::isValidUtf8(*key) &&
                        key->find('\0') == std::string::npos && text->find('\0') == std::string::npos;
            char* end = nullptr;
            if (good && entry.kind == 's') {
                entry.text = *text;
                good = MacStandIn::isValidUtf8(*text);
            } else if (good && entry.kind == 'i') {
                errno = 0;
                entry.integer = std::strtoll(text->c_str(), &end, 10);
                // strtoll sets ERANGE on overflow, which rejects the line, as do an empty value
                // and trailing characters.
                good = errno == 0 && !text->empty() && *end == '\0';
            } else if (good && entry.kind == 'r') {
                entry.real = std::strtod(text->c_str(), &end);
                good = !text->empty() && *end == '\0';
            } else {
                good = false;
            }
            if (good)
                values[*key] = entry;
        }
        line.clear();
    }
    std::fclose(file);
    return values;
}

bool makeFolders(const std::string& folder)
{
    // Each prefix from the first slash after the start is made in turn: "/a/b" makes "/a", then
    // "/a/b". An existing part is accepted through EEXIST.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Writes beside the file and renames over it, so a reader sees the old file
// or the new one, never half of one.
bool writeFile(const std::string& path, const std::map<std::string, Entry>& values)
{
    // fileOf always puts a slash before the file name, so rfind finds the folder.
    if (!makeFolders(path.substr(0, path.rfind('/'))))
        return false;
    // The process id in the name keeps two processes from writing the same temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool good = true;
    for (const auto& [key, entry] : values) {
        std::string text = entry.text;
        char number[40];
        if (entry.kind == 'i') {
            std::snprintf(number, sizeof number, "%" PRId64, entry.integer);
            text = number;
        } else if (entry.kind == 'r') {
            // %.17g keeps enough digits for a double to read back unchanged.
            std::snprintf(number, sizeof number, "%.17g", entry.real);
            text = number;
        }
        const std::string line = std::string(1, entry.kind) + '\t' + escape(key) + '\t' + escape(text) + '\n';
        good = good && std::fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    // Flush, fsync and close are each tried even after an earlier failure. The rename happens only
    // when all succeed; otherwise the temporary file is removed.
    good = std::fflush(file) == 0 && good;
    good = ::fsync(fileno(file)) == 0 && good;
    good = std::fclose(file) == 0 && good;
    good = good && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!good)
        std::remove(temporary.c_str());
    return good;
}

// Reads a domain's file once per process, until resetPreferences. The caller must hold guard().
Domain& loaded(const std::string& path)
{
    Domain& domain = domains()[path];
    if (!domain.loaded) {
        domain.values = readFile(path);
        domain.loaded = true;
    }
    return domain;
}

} // namespace

namespace MacStandIn {

void resetPreferences()
{
    std::lock_guard<std::mutex> lock(guard());
    // Changes not yet synchronised are dropped along with the loaded values.
    domains().clear();
}

std::string preferencesFolder()
{
    // A set MIRANDEL_PREFS_DIR is used as given. Otherwise XDG_CONFIG_HOME, or HOME plus
    // "/.config", gets "/mirandel/Preferences" added. With none of these set, the result is empty
    // and fileOf refuses every domain.
    std::string folder = environment("MIRANDEL_PREFS_DIR");
    if (folder.empty()) {
        folder = environment("XDG_CONFIG_HOME");
        if (folder.empty() && !environment("HOME").empty())
            folder = environment("HOME") + "/.config";
        if (!folder.empty())
            folder += "/mirandel/Preferences";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace MacStandIn

extern "C" {

// Each constant's text is its own name, and fileOf compares texts, so any CFString with the same
// text acts the same.
const CFStringRef kCFPreferencesAnyApplication = CFSTR("kCFPreferencesAnyApplication");
const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");

// A null value removes the key; other unsupported types and empty or non-string keys are ignored.
// The change is seen at once by CFPreferencesCopyValue in this process, but it reaches the file
// only at CFPreferencesSynchronize.
void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
    CFStringRef userName, CFStringRef hostName)
{
    const std::string path = fileOf(applicationID, userName, hostName);
    if (path.empty() || !MacStandIn::isString(key) || MacStandIn::textOf(key).empty())
        return;
    std::optional<Entry> entry;
    if (MacStandIn::isString(value)) {
        entry.emplace();
        entry->text = MacStandIn::textOf(value);
    } else if (MacStandIn::isNumber(value)) {
        const auto* number = static_cast<const MacCFNumber*>(value);
        entry.emplace();
        entry->kind = number->isFloat ? 'r' : 'i';
        entry->integer = number->integer;
        entry->real = number->real;
    } else if (value != nullptr) {
        return; // other property list types are not kept here
    }
    std::lock_guard<std::mutex> lock(guard());
    Domain& domain = loaded(path);
    const std::string name = MacStandIn::textOf(key);
    if (entry)
        domain.values[name] = *entry;
    else
        domain.values.erase(name);
    domain.pending[name] = entry;
}

CFPropertyListRef CFPreferencesCopyValue(
    CFStringRef key, CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    const std::string path = fileOf(applicationID, userName, hostName);
    if (path.empty() || !MacStandIn::isString(key))
        return nullptr;
    std::lock_guard<std::mutex> lock(guard());
    const Domain& domain = loaded(path);
    const auto found = domain.values.find(MacStandIn::textOf(key));
    if (found == domain.values.end())
        return nullptr;
    const Entry& entry = found->second;
    // Each call builds a new string or number from the stored entry.
    if (entry.kind == 's')
        return MacStandIn::makeString(entry.text);
    if (entry.kind == 'i')
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &entry.integer);
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, &entry.real);
}

// The file is read again so keys other processes wrote are kept, and pending changes are laid over
// it. For example, a file with a and c, plus pending b set and c removed, writes a and b. With
// nothing pending, nothing is written and the call only reloads.
Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    const std::string path = fileOf(applicationID, userName, hostName);
    if (path.empty())
        return false;
    std::lock_guard<std::mutex> lock(guard());
    Domain& domain = loaded(path);
    std::map<std::string, Entry> merged = readFile(path);
    for (const auto& [name, entry] : domain.pending) {
        if (entry)
            merged[name] = *entry;
        else
            merged.erase(name);
    }
    if (!domain.pending.empty()) {
        if (!writeFile(path, merged))
            return false; // the changes stay pending for the next try
        domain.pending.clear();
    }
    domain.values = std::move(merged);
    return true;
}

} // extern "C"
