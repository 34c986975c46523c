#pragma once

#include "foundation/Path.h"
#include "foundation/String.h"

#ifndef _WIN32
#include <pthread.h>
#endif

// The few operating-system services the program needs, as static operations:
// a millisecond clock, sleeping, the double-click time, messages and yes/no
// questions to the user, and the settings store, a per-user map from key to
// text in which byte blocks are kept as upper-case hexadecimal text.
// Texts are UTF-8. Store operations never show anything; they report false.
class OsLib_c {
public:
    OsLib_c() = delete;

    // Milliseconds of a clock that never goes backwards, wrapping at 32 bits:
    // compare two readings only by their difference taken as unsigned.
    static int getMilliseconds();
    // Blocks the calling thread; nothing for 0 or less.
    static void xSleep(int milliseconds);
    static int getDoubleClickTreshold();
#ifndef _WIN32
    static pthread_t getCurrentThreadID();
#endif

    // A message with one button; returns when it is closed. Modal on the
    // calling thread: never call these on the audio thread.
    static void tellUser(const char* title, const char* text);
    static void tellUser(const Qua::String_c& title, const Qua::String_c& text);
    // A yes/no question, the question as the bold line and the title under
    // it; true only when the user answered yes. Nobody answering is a no.
    static bool askUser(const char* title, const char* question);

    // The longest value, in UTF-8 bytes, that the store can read back; longer
    // ones are refused when stored.
    static constexpr int MaxValueBytes = 16383;

    // False for an empty (or null) key or value, or one that is too long; the
    // value stored before stays. The Windows store (the registry key
    // "Software\Quarvel" of the current user, read with the machine's key as
    // fall-back) also stores an empty value, and an empty key names the
    // unnamed default value; there a value is too long when its UTF-16 form
    // with terminator exceeds 32766 bytes.
    static bool rememberStringCore(const char* key, const char* value);
    // out := the stored value, or empty; true when one was found and read
    // whole. False for an empty key or a null out.
    static bool recallStringCore(const char* key, Qua::String_c* out);
    // As recallStringCore, then out := the text normalised as a path (the
    // empty path when nothing was found).
    static bool recallPathCore(const char* key, Tool::Disk::Path_c* out);

    // Stores size bytes as 2 * size hexadecimal digits; false for null data,
    // a size of 0 or less, or a block too long for the store.
    static bool rememberChunk(const char* key, const void* data, int size);
    // A new block (malloc, size + 2 bytes, the caller frees it) decoded from
    // the stored text: size := characters / 2. Lower-case digits and other
    // characters count as 0. False, with data and size untouched, when
    // nothing is stored; false with size set when the block cannot be had.
    static bool recallChunk(const char* key, void** data, int* size);

    // The hexadecimal form of a block and back, the same in every build:
    // encodeHex writes 2 * size digits and a terminator; decodeHex reads
    // 2 * size characters of text into size bytes.
    static void encodeHex(const void* data, int size, char* out);
    static void decodeHex(const char* text, int size, unsigned char* out);
};
