// The value-entry dialog of the Windows builds, from a dialog template built
// in memory, and the texts it shows and reads.
#ifdef _WIN32

#include "windows/WinValueDialog.h"
#include "foundation/String.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <windows.h>

namespace {

// The state the dialog procedure works on: process-wide, so one dialog at a
// time; sOpen keeps a second one from taking it over.
float sValue = 0.0f;
bool sTimeForm = false;
std::atomic<bool> sOpen { false };
std::atomic<WinValueDialog::Answer_t> sAnswer { nullptr };

constexpr int kTypedUnits = WinValueDialog::MaxTypedChars + 1;

std::wstring shownText()
{
    wchar_t* wide = createUTF16FromUTF8(WinValueDialog::formatValue(sValue, sTimeForm).c_str());
    std::wstring text = wide != nullptr ? wide : L"";
    std::free(wide);
    return text;
}

void takeTyped(const wchar_t* typed)
{
    Qua::String_c text;
    text.setFromUTF16(typed);
    sValue = WinValueDialog::parseValue(text.c_str(), sTimeForm);
}

// ---- the dialog template ------------------------------------------------

void addText(std::vector<WORD>& words, const wchar_t* text)
{
    do
        words.push_back(static_cast<WORD>(*text));
    while (*text++ != L'\0');
}

void addDword(std::vector<WORD>& words, DWORD value)
{
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
}

// One control: items begin on a DWORD boundary; the class is a system atom.
void addItem(std::vector<WORD>& words, DWORD style, short x, short y, short cx, short cy, WORD id,
    WORD classAtom, const wchar_t* text)
{
    if (words.size() % 2 != 0)
        words.push_back(0);
    addDword(words, style | WS_CHILD | WS_VISIBLE);
    addDword(words, 0); // extended style
    for (short value : { x, y, cx, cy })
        words.push_back(static_cast<WORD>(value));
    words.push_back(id);
    words.push_back(0xFFFF);
    words.push_back(classAtom);
    addText(words, text);
    words.push_back(0); // no creation data
}

std::vector<WORD> buildTemplate()
{
    constexpr WORD kButtonAtom = 0x0080;
    constexpr WORD kEditAtom = 0x0081;
    std::vector<WORD> words;
    addDword(words, DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    addDword(words, 0); // extended style
    words.push_back(2); // controls
    for (short value : { 0, 0, 124, 30 })
        words.push_back(static_cast<WORD>(value));
    words.push_back(0); // no menu
    words.push_back(0); // the dialog class
    addText(words, L"Enter Value");
    words.push_back(8); // point size
    addText(words, L"MS Shell Dlg");
    addItem(
        words, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 8, 72, 14, WinValueDialog::EditId, kEditAtom, L"");
    addItem(words, BS_DEFPUSHBUTTON | WS_TABSTOP, 85, 8, 32, 14, WinValueDialog::OkId, kButtonAtom, L"OK");
    return words;
}

INT_PTR CALLBACK queryValueDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, WinValueDialog::EditId, shownText().c_str());
        SendDlgItemMessageW(dialog, WinValueDialog::EditId, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dialog, WinValueDialog::EditId));
        return FALSE; // the focus is set
    case WM_COMMAND:
        if (LOWORD(wParam) == WinValueDialog::OkId) {
            wchar_t typed[kTypedUnits] = {};
            GetDlgItemTextW(dialog, WinValueDialog::EditId, typed, kTypedUnits);
            takeTyped(typed);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void WinValueDialog::setHook(Answer_t answer)
{
    sAnswer.store(answer, std::memory_order_release);
}

float WinValueDialog::query(float value, bool timeForm)
{
    if (sOpen.exchange(true, std::memory_order_acquire))
        return value;
    sValue = value;
    sTimeForm = timeForm;
    if (Answer_t answer = sAnswer.load(std::memory_order_acquire)) {
        wchar_t typed[kTypedUnits] = {};
        if (answer(shownText().c_str(), typed, kTypedUnits)) {
            typed[kTypedUnits - 1] = L'\0';
            takeTyped(typed);
        }
    } else {
        static const std::vector<WORD> dialogTemplate = buildTemplate();
        // A dialog that cannot be made (-1, or 0 without a parent) leaves
        // sValue as it was.
        HMODULE module = nullptr; // this code's own file: the plug-in, not the host
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&queryValueDialogProc), &module);
        DialogBoxIndirectParamW(module, reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), nullptr,
            queryValueDialogProc, 0);
    }
    const float result = sValue;
    sOpen.store(false, std::memory_order_release);
    return result;
}

std::string WinValueDialog::formatValue(float value, bool timeForm)
{
    char text[64];
    if (!timeForm) {
        std::snprintf(text, sizeof(text), "%1.4f", static_cast<double>(value));
        return text;
    }
    const double sign = value > 0.0f ? 1.0 : value < 0.0f ? -1.0 : 0.0;
    // Kept in the range of int, so the conversions below are defined.
    const double scaled = std::isfinite(value) ? std::fmax(-2.0e9, std::fmin(2.0e9, value * 48.0)) : 0.0;
    const int whole = static_cast<int>(scaled + sign * 0.001);
    const int hundredths = static_cast<int>((scaled - whole) * sign * 100.0 + 0.49);
    // "%d" shows no sign for a whole part of 0, and a value between -1/48
    // and 0 would come back positive.
    const char* minus = sign < 0.0 && whole == 0 && hundredths > 0 ? "-" : "";
    std::snprintf(text, sizeof(text), "%s%d:%02d", minus, whole, hundredths);
    return text;
}

float WinValueDialog::parseValue(const char* text, bool timeForm)
{
    if (text == nullptr)
        return 0.0f;
    double value = 0.0;
    if (timeForm) {
        float whole = 0.0f;
        float hundredths = 0.0f;
        if (std::sscanf(text, "%f:%f", &whole, &hundredths) != 2)
            return 0.0f;
        // The sign is the text's, so that '-0:48' stays negative.
        const char* first = text;
        while (*first == ' ' || *first == '\t')
            ++first;
        const double t = (whole < 0.0f || *first == '-') ? -1.0 : 1.0;
        value = (t * hundredths * 0.01 + whole) * (1.0 / 48.0);
    } else {
        float plain = 0.0f;
        if (std::sscanf(text, "%f", &plain) != 1)
            return 0.0f;
        value = plain;
    }
    const float result = static_cast<float>(value);
    return std::isfinite(result) ? result : 0.0f;
}

#endif
