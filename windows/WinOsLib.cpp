// Windows body of the operating-system services: multimedia time, message
// boxes and the settings store in the registry.
#ifdef _WIN32

#include "foundation/OsLib.h"
#include "windows/WinMessageBox.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

const wchar_t kStoreKey[] = L"Software\\Quarvel";

// The read buffer: 32766 bytes of data and room for the terminator, so a
// value of at most 16383 UTF-16 units with its terminator is readable.
constexpr DWORD kReadBufferBytes = 32768;
constexpr DWORD kReadDataBytes = kReadBufferBytes - 2;

std::atomic<WinMessageBox::Show_t> sShow { nullptr };

int systemMessageBox(const wchar_t* caption, const wchar_t* text, unsigned int style)
{
    return MessageBoxW(nullptr, text, caption, style);
}

// Reads the value into buffer from one root; the byte count read, or -1.
int readValue(HKEY root, const wchar_t* name, wchar_t* buffer)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kStoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD bytes = kReadDataBytes;
    const LONG status
        = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || bytes > kReadDataBytes)
        return -1;
    return static_cast<int>(bytes);
}

} // namespace

void WinMessageBox::setHook(Show_t show)
{
    sShow.store(show, std::memory_order_release);
}

int ErrorAlert(const char* caption, const char* text, bool question, bool withCancel)
{
    if (caption == nullptr || text == nullptr)
        return 0;
    wchar_t* wideCaption = createUTF16FromUTF8(caption);
    wchar_t* wideText = createUTF16FromUTF8(text);
    int pressed = 0;
    if (wideCaption != nullptr && wideText != nullptr) {
        const unsigned int style = !question ? (MB_OK | MB_ICONERROR)
            : withCancel                     ? MB_YESNOCANCEL
                                             : MB_YESNO;
        WinMessageBox::Show_t show = sShow.load(std::memory_order_acquire);
        pressed = (show != nullptr ? show : systemMessageBox)(wideCaption, wideText, style);
    }
    std::free(wideCaption);
    std::free(wideText);
    return pressed;
}

int OsLib_c::getMilliseconds()
{
    return static_cast<int>(timeGetTime());
}

void OsLib_c::xSleep(int milliseconds)
{
    // A negative count would be a wait of some 49 days.
    if (milliseconds > 0)
        Sleep(static_cast<DWORD>(milliseconds));
}

int OsLib_c::getDoubleClickTreshold()
{
    return static_cast<int>(GetDoubleClickTime());
}

void OsLib_c::tellUser(const char* title, const char* text)
{
    ErrorAlert(title, text, false, false);
}

void OsLib_c::tellUser(const Qua::String_c& title, const Qua::String_c& text)
{
    ErrorAlert(title.c_str(), text.c_str(), false, false);
}

bool OsLib_c::askUser(const char* title, const char* question)
{
    return ErrorAlert(title, question, true, false) == IDYES;
}

bool OsLib_c::rememberStringCore(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return false;
    wchar_t* name = createUTF16FromUTF8(key);
    const Qua::String_c text(value);
    const int bytes = text.getUTF16ByteSize();
    wchar_t* data = text.createUTF16();
    bool stored = false;
    // A value that recallStringCore could not read back is refused rather
    // than reported stored.
    if (name != nullptr && data != nullptr && bytes > 0 && static_cast<DWORD>(bytes) <= kReadDataBytes) {
        HKEY storeKey = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kStoreKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                nullptr, &storeKey, nullptr)
            == ERROR_SUCCESS) {
            stored = RegSetValueExW(storeKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                         static_cast<DWORD>(bytes))
                == ERROR_SUCCESS;
            RegCloseKey(storeKey);
        }
    }
    std::free(name);
    std::free(data);
    return stored;
}

bool OsLib_c::recallStringCore(const char* key, Qua::String_c* out)
{
    if (out == nullptr)
        return false;
    out->clear();
    if (key == nullptr)
        return false;
    wchar_t* name = createUTF16FromUTF8(key);
    auto* buffer = static_cast<wchar_t*>(std::malloc(kReadBufferBytes));
    bool found = false;
    if (name != nullptr && buffer != nullptr) {
        int bytes = readValue(HKEY_CURRENT_USER, name, buffer);
        if (bytes < 0)
            bytes = readValue(HKEY_LOCAL_MACHINE, name, buffer);
        if (bytes >= 0) {
            // The stored data need not end in a terminator, nor be text at all.
            buffer[bytes / 2] = L'\0';
            out->setFromUTF16(buffer);
            found = true;
        }
    }
    std::free(name);
    std::free(buffer);
    return found;
}

#endif
