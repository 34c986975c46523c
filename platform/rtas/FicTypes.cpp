/*
 * Maps sample rates to their bits in the support word, and converts between C texts and texts
 * prefixed by a length byte.
 */
#include "platform/rtas/FicTypes.h"

#include <algorithm>
#include <cstring>

long ficSampleRateBit(long rate)
{
    switch (rate) {
    case 44100:
    case 48000:
        return kSupports44And48k;
    case 88200:
    case 96000:
        return kSupports88And96k;
    case 176400:
    case 192000:
        return kSupports176And192k;
    default:
        // 32000 gives the other-rates bit; 0 or -1 gives 0.
        return rate > 0 ? static_cast<long>(kSupportsOtherRates) : 0L;
    }
}

void ficToPascal(const char* text, unsigned char* pascal, int maxChars)
{
    if (pascal == nullptr) {
        return;
    }
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    // One length byte caps the count at 255: a 300-character text with maxChars 300 gives 255. No
    // terminator is written.
    const int n
        = static_cast<int>(std::min<size_t>(length, static_cast<size_t>(std::clamp(maxChars, 0, 255))));
    pascal[0] = static_cast<unsigned char>(n);
    if (n > 0) {
        std::memcpy(pascal + 1, text, static_cast<size_t>(n));
    }
}

void ficFromPascal(const unsigned char* pascal, char* text, int size)
{
    if (text == nullptr || size < 1) {
        return;
    }
    // At most size - 1 characters are copied so the terminator fits: size 4 with a length of 10
    // gives 3 characters and a '\0'. A null source gives an empty text.
    const int n = pascal == nullptr ? 0 : std::min<int>(pascal[0], size - 1);
    if (n > 0) {
        std::memcpy(text, pascal + 1, static_cast<size_t>(n));
    }
    text[n] = '\0';
}
