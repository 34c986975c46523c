/*
 * Byte-wise text operations on String_c, a std::string: replacement, tokenizing, trimming, ASCII
 * case folding, byte packing and concatenation. Case-insensitive search and compare work on
 * lowered copies, so only A to Z fold. Internal positions are size_type; the interface gives int,
 * with -1 for not found.
 */
#include "foundation/String.h"

#include <algorithm>

namespace Qua {

const String_c String_c::EmptyString;

String_c& String_c::replace(char from, char to, int start)
{
    // A negative start counts from the first byte.
    if (start < 0)
        start = 0;
    for (size_type i = static_cast<size_type>(start); i < size(); ++i)
        if ((*this)[i] == from)
            (*this)[i] = to;
    return *this;
}

String_c& String_c::replace(const char* from, const char* to, int start)
{
    if (from == nullptr || *from == '\0')
        return *this;
    if (to == nullptr)
        to = "";
    const size_type fromLength = std::char_traits<char>::length(from);
    const size_type toLength = std::char_traits<char>::length(to);
    size_type pos = start < 0 ? 0 : static_cast<size_type>(start);
    // Checking pos before find stops the loop once the text is used up; pos skips past the
    // inserted text, so replacing "a" by "bb" in "aXa" gives "bbXbb", with pos ending at 5.
    while (pos < size() && (pos = find(from, pos, fromLength)) != npos) {
        std::string::replace(pos, fromLength, to, toLength);
        pos += toLength;
    }
    return *this;
}

String_c String_c::left(unsigned n) const
{
    return String_c(substr(0, n));
}

void String_c::tokenize(std::vector<String_c>& out, char separator) const
{
    out.clear();
    size_type pos = 0;
    while (pos < size()) {
        // Runs of separators are skipped here, so ",a,,b" gives "a" and "b", and a text of
        // separators only gives nothing.
        const size_type begin = find_first_not_of(separator, pos);
        if (begin == npos)
            break;
        size_type end = find(separator, begin);
        if (end == npos)
            end = size();
        out.emplace_back(substr(begin, end - begin));
        pos = end;
    }
}

String_c String_c::toLowerAscii() const
{
    String_c lower(*this);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return Qua::toLowerAscii(c); });
    return lower;
}

int String_c::IndexOf(const String_c& sub, bool caseSensitive) const
{
    const size_type pos = caseSensitive ? find(sub) : toLowerAscii().find(sub.toLowerAscii());
    return pos == npos ? -1 : static_cast<int>(pos);
}

int String_c::compare(const String_c& other, bool caseSensitive) const
{
    if (caseSensitive)
        return std::string::compare(other);
    return toLowerAscii().std::string::compare(other.toLowerAscii());
}

int String_c::getIntRep(unsigned i) const
{
    if (i >= size())
        return 0;
    // Through signed char, byte 0xFF reads back as -1, so values -128 to 127 survive
    // appendIntRep's masking.
    return static_cast<signed char>((*this)[i]);
}

void String_c::appendIntRep(int v)
{
    push_back(static_cast<char>(v & 0xFF));
}

String_c& String_c::trim()
{
    const size_type begin = find_first_not_of(' ');
    if (begin == npos) {
        clear();
        return *this;
    }
    // The tail goes first so begin still points at the same byte: "  ab " becomes "  ab", then
    // "ab".
    erase(find_last_not_of(' ') + 1);
    erase(0, begin);
    return *this;
}

String_c operator+(const String_c& a, const String_c& b)
{
    String_c sum(a);
    sum.append(b);
    return sum;
}

String_c operator+(const String_c& a, const char* b)
{
    String_c sum(a);
    if (b != nullptr)
        sum.append(b);
    return sum;
}

String_c operator+(const String_c& a, char b)
{
    String_c sum(a);
    sum.push_back(b);
    return sum;
}

} // namespace Qua
