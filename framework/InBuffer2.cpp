/*
 * Keeps the slot arrays of InBuffer2_c in step with one render pass. setUp and allocateFrames size
 * and zero the arrays, and prepCycle clears only what the previous pass touched. The wantWrite and
 * doneWrite pairs and the wantRead calls hand out slot pointers, widening the held format from
 * mono to stereo to 5.1 when a writer needs it. The format flags, the scratch flags and
 * touchedFrames record what was written, so the next prepCycle knows how much to clear. mixFrom
 * and addVol open a destination write only after the source read succeeds, and incOffs moves the
 * pointers along a block.
 */
#include "framework/InBuffer2.h"

#include "framework/ModGrid.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

float NullBuffer[MaxBlockSize] = {};

void initAudioCopyBuffers()
{
    static std::once_flag filled;
    std::call_once(filled, [] { std::fill(NullBuffer, NullBuffer + MaxBlockSize, 0.0f); });
}

namespace {

// The main slot of host channel i.
constexpr int HostSlot[InBuffer2_c::MaxChannels] = { 0, 2, 4, 5, 6, 7 };
// The slots of the six 5.1 channels in the order wantWrite51 and wantRead51 hand them out, so
// six[i] is slot Slots51[i].
constexpr int Slots51[6] = { 0, 2, 4, 5, 6, 7 };
// Beyond any block a host hands over; keeps the offset from overflowing.
constexpr int MaxOffset = 1 << 24;

// 1 channel uses slot 0 only; 2 channels use slots 0 to 2 (left, mono scratch, right); more
// channels add the right scratch, so 6 channels use all 8 slots.
int slotsFor(int channels)
{
    if (channels == 1)
        return 1;
    if (channels == 2)
        return 3;
    return channels + 2;
}

void addInto(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

} // namespace

InBuffer2_c::~InBuffer2_c()
{
    freeBuffers();
}

bool InBuffer2_c::create(const char* text, int n, int ch, float* z, bool voice, bool pass)
{
    return setUp(text, n, ch, z, false, voice, pass);
}

bool InBuffer2_c::create(const char* text, int n, int ch, float* z)
{
    return setUp(text, n, ch, z, true, false, true);
}

bool InBuffer2_c::setUp(const char* text, int n, int ch, float* z, bool host, bool voice, bool pass)
{
    // Bad input is refused before anything is touched, so a failed call leaves the old buffers and
    // settings in place.
    if (n < 1 || ch < 1 || ch > MaxChannels || z == nullptr)
        return false;
    // freeBuffers runs while the old hostFed and slotCount are still set, because ownsSlot reads
    // them; the fill then drops host pointers left by an earlier setBufPtr.
    freeBuffers();
    std::fill(slots, slots + Slots, nullptr);
    name = text != nullptr ? text : "unnamed";
    channels = ch;
    slotCount = slotsFor(ch);
    hostFed = host;
    zero = z;
    perVoice = voice;
    perPass = pass;
    return allocateFrames(n);
}

bool InBuffer2_c::resize(int n)
{
    // Only a ready buffer is resized; a host-fed buffer keeps its host pointers, since freeing and
    // allocating touch owned slots only.
    if (!ready || n < 1)
        return false;
    freeBuffers();
    return allocateFrames(n);
}

// Buffers of n frames, empty, with nothing written yet.
bool InBuffer2_c::allocateFrames(int n)
{
    frames = n;
    allocateBuffers();
    writeState = NothingWritten;
    isMono = isStereo = is51 = false;
    monoScratchUsed = stereoScratchUsed = false;
    passFrames = prevPassFrames = touchedFrames = offset = 0;
    // The arrays come from malloc with undefined contents, so their whole length, pad included, is
    // zeroed before anything reads them.
    clearBufFull();
    checkSetFlagReady();
    return ready;
}

void InBuffer2_c::setBufPtr(float** host)
{
    // host must hold at least channels pointers; the pointers are stored, and the arrays they
    // point to are never freed here, since ownsSlot refuses the main slots of a host-fed buffer.
    if (!hostFed || host == nullptr)
        return;
    for (int i = 0; i < channels; ++i)
        slots[HostSlot[i]] = host[i];
}

// An own buffer owns every slot below slotCount; a host-fed one owns only scratch slot 1, and slot
// 3 when it has more than two channels.
bool InBuffer2_c::ownsSlot(int s) const
{
    if (s < 0 || s >= slotCount)
        return false;
    if (!hostFed)
        return true;
    return s == 1 || (s == 3 && channels > 2);
}

bool InBuffer2_c::allocateBuffers()
{
    bool all = true;
    for (int s = 0; s < slotCount; ++s) {
        if (!ownsSlot(s))
            continue;
        slots[s] = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(frames + SlotPad)));
        // Allocation keeps going after a failure, so each slot ends up either a block or null, and
        // checkSetFlagReady then marks the buffer not ready.
        all = all && slots[s] != nullptr;
    }
    return all;
}

void InBuffer2_c::freeBuffers()
{
    for (int s = 0; s < Slots; ++s) {
        if (ownsSlot(s)) {
            std::free(slots[s]);
            slots[s] = nullptr;
        }
    }
}

void InBuffer2_c::checkSetFlagReady()
{
    ready = frames > 0 && channels > 0 && zero != nullptr;
    for (int s = 0; s < slotCount && ready; ++s)
        if (ownsSlot(s) && slots[s] == nullptr)
            ready = false;
}

int InBuffer2_c::ownOffset() const
{
    // Own slots hold frames floats, so the offset applies only while the whole pass still fits
    // after it: with frames 512 and passFrames 128, offset 384 is used, but offset 448 falls back
    // to 0.
    return offset + passFrames <= frames ? offset : 0;
}

float* InBuffer2_c::slot(int s) const
{
    float* base = slots[s];
    if (base == nullptr)
        return nullptr;
    if (hostFed)
        return ownsSlot(s) ? base : base + offset;
    return base + ownOffset();
}

bool InBuffer2_c::fits(int n) const
{
    return n >= 0 && n <= frames && (hostFed || ownOffset() + n <= frames);
}

bool InBuffer2_c::slotsPresent(const int* list, int count) const
{
    for (int i = 0; i < count; ++i)
        if (list[i] >= slotCount || slots[list[i]] == nullptr)
            return false;
    return true;
}

void InBuffer2_c::clearRange(float* p, int n) const
{
    if (p == nullptr || zero == nullptr)
        return;
    while (n > 0) {
        // zero holds only MaxBlockSize floats, so the clear goes in pieces; if MaxBlockSize were
        // 1024, 1500 frames would take one copy of 1024 and one of 476.
        const int piece = std::min(n, MaxBlockSize);
        std::memcpy(p, zero, sizeof(float) * static_cast<size_t>(piece));
        p += piece;
        n -= piece;
    }
}

void InBuffer2_c::clearSlot(int s, int n) const
{
    clearRange(slot(s), n);
}

void InBuffer2_c::clearBufFull()
{
    for (int s = 0; s < slotCount; ++s)
        if (ownsSlot(s))
            clearRange(slots[s], frames + SlotPad);
}

void InBuffer2_c::clearBufHostFeed()
{
    // Only the scratch is cleared, since the host owns the main arrays; the length is the larger
    // of the last pass and any longer copy, capped at the capacity.
    const int n = std::min(frames, std::max(prevPassFrames, touchedFrames));
    if (monoScratchUsed || stereoScratchUsed)
        clearRange(slots[1], n);
    if (stereoScratchUsed && ownsSlot(3))
        clearRange(slots[3], n);
}

void InBuffer2_c::clearBufNormal()
{
    // Where the previous pass's pointers pointed: its own offset, when the
    // slots were long enough for it.
    const int from = ownOffset();
    // n is counted from the start of the clear, so the clear stays inside the array: starting at
    // 384 in a 512-frame slot, it clears at most 128 floats.
    const int n = std::min(frames - from, std::max(prevPassFrames, touchedFrames));
    bool clear[Slots] = {};
    // A write left open also touched its slots.
    if (isMono || writeState == MonoOpen)
        clear[0] = true;
    if (isStereo || writeState == StereoOpen)
        clear[0] = clear[2] = true;
    if (is51 || writeState == Open51)
        for (int s : Slots51)
            clear[s] = true;
    if (monoScratchUsed || stereoScratchUsed)
        clear[1] = true;
    if (stereoScratchUsed)
        clear[3] = true;
    for (int s = 0; s < slotCount; ++s)
        if (clear[s] && slots[s] != nullptr)
            clearRange(slots[s] + from, n);
}

void InBuffer2_c::prepCycle(int n)
{
    if (!ready || n < 0 || n > frames)
        return;
    // The clear runs before passFrames, offset and the flags are reset, because it finds what was
    // written from the previous pass's values; an own buffer whose writeState is NothingWritten
    // skips it.
    if (hostFed)
        clearBufHostFeed();
    else if (writeState != NothingWritten)
        clearBufNormal();
    passFrames = n;
    prevPassFrames = n;
    touchedFrames = 0;
    writeState = NothingWritten;
    // A host-fed buffer's offset is its place in the host's block, which
    // runs across the passes of one block; resetOffs rewinds it.
    if (!hostFed)
        offset = 0;
    isMono = isStereo = is51 = false;
    monoScratchUsed = stereoScratchUsed = false;
}

bool InBuffer2_c::wantWriteMono(float** p, bool direct)
{
    if (p == nullptr || !ready || (direct && !hostFed) || channels < 1)
        return false;
    // Empty or mono content, or a direct write, gets slot 0, so writers sum in place; over stereo
    // or 5.1 the writer gets scratch slot 1, which doneWriteMono spreads over the channels.
    if ((!isStereo && !is51) || direct) {
        if (slots[0] == nullptr)
            return false;
        *p = slot(0);
        writeToScratch = false;
    } else {
        // A second mono writer in the pass gets the scratch cleared, because the first writer's
        // samples were already mixed in when it closed.
        if (monoScratchUsed)
            clearSlot(1, passFrames);
        *p = slot(1);
        monoScratchUsed = true;
        writeToScratch = true;
    }
    writeState = MonoOpen;
    return true;
}

void InBuffer2_c::doneWriteMono()
{
    if (writeState != MonoOpen)
        return;
    // The scratch is added, not copied, into each channel: left and right for stereo, all six
    // slots for 5.1. With 0.5 in the scratch and 0.2 in left, left becomes 0.7.
    if (writeToScratch) {
        const float* m = slot(1);
        if (isStereo) {
            addInto(slot(0), m, passFrames);
            addInto(slot(2), m, passFrames);
        } else if (is51) {
            for (int s : Slots51)
                addInto(slot(s), m, passFrames);
        }
    } else if (!isStereo && !is51) {
        isMono = true;
    }
    writeToScratch = false;
    writeState = Closed;
}

bool InBuffer2_c::wantWriteStereo(float** left, float** right)
{
    static constexpr int needed[] = { 0, 2 };
    static constexpr int scratch[] = { 1, 3 };
    if (left == nullptr || right == nullptr || !ready || channels < 2 || !slotsPresent(needed, 2))
        return false;
    if (is51 && !slotsPresent(scratch, 2))
        return false;
    // Mono content is widened first: slot 0 is copied into the right slot, so the stereo writer
    // adds to the same sound on both sides.
    if (isMono) {
        std::memcpy(slot(2), slot(0), sizeof(float) * static_cast<size_t>(passFrames));
        isMono = false;
        isStereo = true;
    }
    if (is51) {
        // Scratch used earlier in this pass is cleared, so this writer starts from zero.
        if (monoScratchUsed || stereoScratchUsed)
            clearSlot(1, passFrames);
        if (stereoScratchUsed)
            clearSlot(3, passFrames);
        *left = slot(1);
        *right = slot(3);
        stereoScratchUsed = true;
        writeToScratch = true;
    } else {
        *left = slot(0);
        *right = slot(2);
        writeToScratch = false;
    }
    writeState = StereoOpen;
    return true;
}

void InBuffer2_c::doneWriteStereo()
{
    if (writeState != StereoOpen)
        return;
    // Left scratch goes into slots 0 and 6 and right scratch into 2 and 7, so a stereo writer
    // feeds both the front and rear pairs; slots 4 and 5 get nothing.
    if (writeToScratch && is51) {
        addInto(slot(0), slot(1), passFrames);
        addInto(slot(6), slot(1), passFrames);
        addInto(slot(2), slot(3), passFrames);
        addInto(slot(7), slot(3), passFrames);
    } else if (!isMono && !is51) {
        isStereo = true;
    }
    writeToScratch = false;
    writeState = Closed;
}

bool InBuffer2_c::wantWrite51(float** six)
{
    if (six == nullptr || !ready || channels < 6 || !slotsPresent(Slots51, 6))
        return false;
    const size_t bytes = sizeof(float) * static_cast<size_t>(passFrames);
    // Held content is widened before the pointers go out: mono fills slots 2, 6 and 7 from slot 0,
    // and stereo copies left to 6 and right to 7; slots 4 and 5 keep what they held.
    if (isMono) {
        std::memcpy(slot(2), slot(0), bytes);
        std::memcpy(slot(6), slot(0), bytes);
        std::memcpy(slot(7), slot(0), bytes);
        isMono = false;
        is51 = true;
    } else if (isStereo) {
        std::memcpy(slot(6), slot(0), bytes);
        std::memcpy(slot(7), slot(2), bytes);
        isStereo = false;
        is51 = true;
    }
    for (int i = 0; i < 6; ++i)
        six[i] = slot(Slots51[i]);
    writeToScratch = false;
    writeState = Open51;
    return true;
}

void InBuffer2_c::doneWrite51()
{
    if (writeState != Open51)
        return;
    is51 = true;
    isMono = isStereo = false;
    writeState = Closed;
}

bool InBuffer2_c::wantReadMono(float** p, bool downmix)
{
    if (p == nullptr || !ready || channels < 1 || slots[0] == nullptr)
        return false;
    if (isMono || (!isStereo && !is51)) {
        *p = slot(0);
        return true;
    }
    static constexpr int needed[] = { 0, 1, 2 };
    // Wider content gives mono only as a down-mix, and only when asked. The average of slots 0 and
    // 2 goes to scratch slot 1, so 0.4 left and 0.2 right read as 0.3; the other 5.1 slots are
    // left out.
    if (!downmix || !slotsPresent(needed, 3))
        return false;
    float* m = slot(1);
    const float* l = slot(0);
    const float* r = slot(2);
    for (int i = 0; i < passFrames; ++i)
        m[i] = (l[i] + r[i]) * 0.5f;
    // The scratch now holds the down-mix: a later mono writer gets it
    // cleared, and the next pass clears it.
    monoScratchUsed = true;
    *p = m;
    return true;
}

bool InBuffer2_c::wantReadStereo(float** left, float** right)
{
    if (left == nullptr || right == nullptr || !ready || channels < 2 || is51 || slots[0] == nullptr)
        return false;
    if (isMono) {
        *left = *right = slot(0);
        return true;
    }
    if (slots[2] == nullptr)
        return false;
    *left = slot(0);
    *right = slot(2);
    return true;
}

bool InBuffer2_c::wantRead51(float** six)
{
    if (six == nullptr || !ready || channels < 6 || !slotsPresent(Slots51, 6))
        return false;
    // A narrower buffer is read as 5.1 through these maps: mono feeds every position but 2 and 3,
    // which keep slots 4 and 5; stereo puts left at positions 0 and 4 and right at 1 and 5.
    static constexpr int fromMono[6] = { 0, 0, 4, 5, 0, 0 };
    static constexpr int fromStereo[6] = { 0, 2, 4, 5, 0, 2 };
    const int* map = isMono ? fromMono : isStereo ? fromStereo : Slots51;
    for (int i = 0; i < 6; ++i)
        six[i] = slot(map[i]);
    return true;
}

void InBuffer2_c::addmod(float* dst, const float* src, int n, const float* mod)
{
    if (dst == nullptr || src == nullptr || mod == nullptr)
        return;
    // mod holds one value per modulation step: frames 0 to ModGrid::Frames - 1 use mod[0], the
    // next ModGrid::Frames frames use mod[1], and so on.
    for (int i = 0; i < n; ++i)
        dst[i] += src[i] * mod[i / ModGrid::Frames];
}

void InBuffer2_c::rplmod(float* dst, const float* src, int n, const float* mod)
{
    if (dst == nullptr || src == nullptr || mod == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] * mod[i / ModGrid::Frames];
}

void InBuffer2_c::mixFrom(InBuffer2_c* src, int n, bool stereo, const float* mod, bool replace)
{
    if (src == nullptr || src == this || n < 1 || !fits(n) || !src->fits(n))
        return;
    auto op = [&](float* d, const float* s) {
        if (mod != nullptr) {
            if (replace)
                rplmod(d, s, n, mod);
            else
                addmod(d, s, n, mod);
        } else if (replace) {
            std::memcpy(d, s, sizeof(float) * static_cast<size_t>(n));
        } else {
            addInto(d, s, n);
        }
    };
    // The source is read first, so a format it cannot give leaves the
    // destination without an open write.
    if (!stereo && src->holdsMono()) {
        float* s = nullptr;
        float* d = nullptr;
        if (src->wantReadMono(&s, false) && wantWriteMono(&d, false)) {
            // touchedFrames grows to n, so the next prepCycle also clears frames written beyond
            // the pass length.
            touchedFrames = std::max(touchedFrames, n);
            op(d, s);
            doneWriteMono();
        }
    } else if (!stereo && src->holds51()) {
        float* s[6] = {};
        float* d[6] = {};
        if (src->wantRead51(s) && wantWrite51(d)) {
            touchedFrames = std::max(touchedFrames, n);
            for (int i = 0; i < 6; ++i)
                op(d[i], s[i]);
            doneWrite51();
        }
    } else if (src->holdsStereo() || stereo) {
        float* sl = nullptr;
        float* sr = nullptr;
        float* dl = nullptr;
        float* dr = nullptr;
        // This branch takes stereo sources and any source when stereo is asked for. A mono source
        // then feeds one array to both sides; a 5.1 source fails the read, so nothing is written.
        if (src->wantReadStereo(&sl, &sr) && wantWriteStereo(&dl, &dr)) {
            touchedFrames = std::max(touchedFrames, n);
            op(dl, sl);
            op(dr, sr);
            doneWriteStereo();
        }
    }
    // When nothing was written, the source's write state is taken over, so the next prepCycle
    // clears this buffer whenever the source had a write.
    if (writeState == NothingWritten)
        writeState = src->getWriteState();
}

void InBuffer2_c::add(InBuffer2_c* src, int n, bool stereo, const float* mod)
{
    mixFrom(src, n, stereo, mod, false);
}

void InBuffer2_c::rpl(InBuffer2_c* src, int n, bool stereo, const float* mod)
{
    mixFrom(src, n, stereo, mod, true);
}

void InBuffer2_c::addVol(InBuffer2_c* src, int n, float gain)
{
    if (src == nullptr || src == this || !src->holdsStereo() || n < 1 || !fits(n) || !src->fits(n))
        return;
    float* sl = nullptr;
    float* sr = nullptr;
    float* dl = nullptr;
    float* dr = nullptr;
    if (!src->wantReadStereo(&sl, &sr) || !wantWriteStereo(&dl, &dr))
        return;
    touchedFrames = std::max(touchedFrames, n);
    for (int i = 0; i < n; ++i) {
        dl[i] += sl[i] * gain;
        dr[i] += sr[i] * gain;
    }
    doneWriteStereo();
}

void InBuffer2_c::loadMono(const float* samples, int n)
{
    if (samples == nullptr || n < 1 || !fits(n))
        return;
    if (writeState != NothingWritten && writeState != Closed)
        return;
    // A block with no sample above 1e-5 in magnitude is dropped without opening a write, so
    // silence leaves the format as it was.
    if (std::none_of(samples, samples + n, [](float v) { return std::fabs(v) > 1e-5f; }))
        return;
    float* p = nullptr;
    if (!wantWriteMono(&p, false))
        return;
    touchedFrames = std::max(touchedFrames, n);
    std::memcpy(p, samples, sizeof(float) * static_cast<size_t>(n));
    doneWriteMono();
}

void InBuffer2_c::loadStereo(const float* left, const float* right, int n)
{
    if (left == nullptr || right == nullptr || n < 1 || !fits(n))
        return;
    if (writeState != NothingWritten && writeState != Closed)
        return;
    auto loud = [](float v) { return std::fabs(v) > 1e-5f; };
    if (std::none_of(left, left + n, loud) && std::none_of(right, right + n, loud))
        return;
    float* l = nullptr;
    float* r = nullptr;
    if (!wantWriteStereo(&l, &r))
        return;
    touchedFrames = std::max(touchedFrames, n);
    std::memcpy(l, left, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(r, right, sizeof(float) * static_cast<size_t>(n));
    doneWriteStereo();
}

void InBuffer2_c::renderOut(float* left, float* right, int n)
{
    if (left == nullptr || right == nullptr || !ready || n < 1 || !fits(n))
        return;
    if (isMono && slots[0] != nullptr) {
        addInto(left, slot(0), n);
        addInto(right, slot(0), n);
    } else if (isStereo && slots[0] != nullptr && slots[2] != nullptr) {
        addInto(left, slot(0), n);
        addInto(right, slot(2), n);
    }
}

void InBuffer2_c::forceMono(bool mix)
{
    // Only stereo content is changed. With mix, the two sides are averaged into slot 0; without
    // it, the left side becomes the mono content.
    if (!ready || !isStereo || slots[0] == nullptr || slots[2] == nullptr)
        return;
    if (mix) {
        float* l = slot(0);
        const float* r = slot(2);
        for (int i = 0; i < passFrames; ++i)
            l[i] = (l[i] + r[i]) * 0.5f;
    }
    isMono = true;
    isStereo = false;
    if (monoScratchUsed) {
        clearSlot(1, passFrames);
        monoScratchUsed = false;
    }
    // Slot 2 and the mono scratch are cleared here, because the next prepCycle sees only mono and
    // would clear slot 0 alone.
    clearSlot(2, passFrames);
}

void InBuffer2_c::copyMono2Stereo(int n)
{
    if (!ready || channels < 2 || slots[0] == nullptr || slots[2] == nullptr || n < 1 || !fits(n))
        return;
    touchedFrames = std::max(touchedFrames, n);
    std::memcpy(slot(2), slot(0), sizeof(float) * static_cast<size_t>(n));
}

bool InBuffer2_c::isSilent()
{
    auto quiet = [this](int s) {
        const float* p = slot(s);
        if (p == nullptr)
            return true;
        for (int i = 0; i < passFrames; ++i)
            if (std::fabs(p[i]) > SilentLevel)
                return false;
        return true;
    };
    // Only mono and stereo content is measured; 5.1 and empty content count as silent.
    if (isMono)
        return quiet(0);
    if (isStereo)
        return quiet(0) && quiet(2);
    return true;
}

void InBuffer2_c::incOffs(int n)
{
    if (n < 1 || !(hostFed || (!perVoice && !perPass)))
        return;
    // The offset saturates at MaxOffset: offset 100 plus 64 gives 164, and no sum passes
    // MaxOffset, so the int cannot overflow.
    offset = std::min(MaxOffset, offset + std::min(n, MaxOffset));
}
