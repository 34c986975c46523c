#pragma once

#include <string>
#include <vector>

namespace Qua {

// The program's text: UTF-8 bytes in a standard string. Every operation
// works on bytes; positions are 0-based and "not found" is -1.
class String_c : public std::string {
public:
    using std::string::string;
    using std::string::compare;
    using std::string::replace;

    String_c() = default;
    String_c(const std::string& s) : std::string(s) {}
    String_c(std::string&& s) : std::string(std::move(s)) {}

    static const String_c EmptyString;

    // Every `from` at position `start` or later becomes `to`.
    String_c& replace(char from, char to, int start);
    // Every occurrence of `from` at or after `start` becomes `to`; the search
    // goes on behind each inserted text, so a `to` that contains `from` ends.
    String_c& replace(const char* from, const char* to, int start);

    String_c left(unsigned n) const;
    // The maximal runs between separators, without empty pieces.
    void tokenize(std::vector<String_c>& out, char separator) const;

    int IndexOf(const String_c& sub, bool caseSensitive) const;
    int compare(const String_c& other, bool caseSensitive) const;

    // Pack small integers into a text and read them back (one byte each).
    int getIntRep(unsigned i) const;
    void appendIntRep(int v);

    // ASCII lower case, byte by byte; bytes above 0x7F stay as they are.
    String_c toLowerAscii() const;

    // Removes the blanks (' ') at both ends.
    String_c& trim();

#ifdef _WIN32
    // Every Windows call that takes or gives text goes through UTF-16.
    // Bytes of the UTF-16 form with its terminator; 0 when it cannot be made.
    int getUTF16ByteSize() const;
    // A new zero-terminated UTF-16 copy from malloc (the caller frees it with
    // free), or null.
    wchar_t* createUTF16() const;
    // The text := the UTF-8 form of a zero-terminated UTF-16 text; empty for
    // null, empty or unconvertible input.
    void setFromUTF16(const wchar_t* text);
#endif
};

String_c operator+(const String_c& a, const String_c& b);
String_c operator+(const String_c& a, const char* b);
String_c operator+(const String_c& a, char b);

// ASCII lower case of one byte; the C library's tolower depends on the locale
// and is undefined for negative chars.
constexpr char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace Qua

#ifdef _WIN32
// A new UTF-16 block from malloc (the caller frees it) holding exactly count
// bytes of UTF-8 converted; count -1 converts the zero-terminated text with
// its terminator, so a caller that needs terminators inside or at the end of
// a counted text counts them in. Null on failure.
wchar_t* createUTF16FromUTF8(const char* text, int count);
wchar_t* createUTF16FromUTF8(const char* text);
#endif
