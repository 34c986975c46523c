/*
 * Copies a text into a fixed-size buffer with a bounded length and a terminator, even for a null
 * or overlong source.
 */
#include "platform/vst2/VstText.h"

#include <cstring>

void copyVstText(char* target, const char* source, std::size_t size)
{
    if (target == nullptr || size == 0) {
        return;
    }
    std::size_t length = source == nullptr ? 0 : strnlen(source, size - 1);
    std::memcpy(target, source == nullptr ? "" : source, length);
    target[length] = '\0';
}
