#pragma once

#include "foundation/BlockSize.h"

// Zeros shared by every plug-in object of the process: every buffer clears
// by copying from it, in pieces of MaxBlockSize frames.
extern float NullBuffer[MaxBlockSize];

// Makes sure NullBuffer holds zeros. Only the first call writes, so an
// object opening while another one renders never writes under its reader.
void initAudioCopyBuffers();

// A named signal buffer between modules and the host for one render pass:
// mono (slot 0), stereo (slots 0 and 2) or 5.1 (slots 0, 2, 4, 5, 6, 7)
// content, with scratch slots 1 (mono) and 3 (right) for writers and
// readers that need another format than the one held.
//
// Writers ask for pointers (wantWrite...), store their samples and close
// the write (doneWrite...); writers of one pass get the same arrays, so
// writers that add sum. Readers ask for pointers in the format they need;
// content is turned into a wider format when a writer needs it, and
// down-mixed to mono only when the reader asks for it.
//
// A host-fed buffer holds the host's arrays in its main slots (setBufPtr)
// and owns only its scratch slots. The offset (incOffs) moves every pointer
// handed out along the host's block; the buffer's own slots take it only
// where they are long enough, and a host-fed buffer's scratch never does
// (scratch lives for one pass only).
//
// Used by the audio thread only, apart from creation.
class InBuffer2_c {
public:
    static constexpr int MaxChannels = 6;
    static constexpr int Slots = 8;
    // Floats allocated beyond the capacity of every slot.
    static constexpr int SlotPad = 5;
    // A sample of this magnitude or less is silence (isSilent).
    static constexpr float SilentLevel = 0.001f;

    InBuffer2_c() = default;
    InBuffer2_c(const InBuffer2_c&) = delete;
    InBuffer2_c& operator=(const InBuffer2_c&) = delete;
    virtual ~InBuffer2_c();

    // A buffer of its own: false for frames below 1, channels outside 1..6,
    // a null zero source, or failed allocation (the buffer is then not
    // ready). zero must hold MaxBlockSize floats.
    virtual bool create(const char* name, int frames, int channels, float* zero, bool perVoice, bool perPass);
    // New capacity for a ready buffer; false when it cannot be had.
    virtual bool resize(int frames);
    // A host-fed buffer (channels 1..6); its main slots come from setBufPtr.
    virtual bool create(const char* name, int frames, int channels, float* zero);
    // Host channel i becomes slot 0, 2, 4, 5, 6, 7 for i = 0..channels - 1.
    virtual void setBufPtr(float** host);
    virtual int getChannelsMax() { return channels; }
    virtual void copyMono2Stereo(int n);
    // Starts a pass of n frames: clears what the previous pass left.
    virtual void prepCycle(int n);
    virtual void loadMono(const float* samples, int n);
    virtual void loadStereo(const float* left, const float* right, int n);
    // Mixes src's content in: mono and 5.1 in their own format unless
    // stereo is asked for, everything else as stereo. With mod, each sample
    // is scaled by its modulation step's value, mod[i / ModGrid::Frames].
    virtual void add(InBuffer2_c* src, int n, bool stereo, const float* mod);
    virtual void rpl(InBuffer2_c* src, int n, bool stereo, const float* mod);
    // Only for a source that holds stereo.
    virtual void addVol(InBuffer2_c* src, int n, float gain);
    virtual void incOffs(int n);
    virtual void resetOffs() { offset = 0; }
    // Adds the content to two arrays: mono into both, stereo per channel.
    virtual void renderOut(float* left, float* right, int n);
    virtual void forceMono(bool mix);
    // Every sample of the pass at most SilentLevel.
    virtual bool isSilent();
    virtual bool wantWriteMono(float** p, bool direct);
    virtual bool wantWriteStereo(float** left, float** right);
    virtual bool wantWrite51(float** six);
    virtual bool wantReadMono(float** p, bool downmix);
    virtual bool wantReadStereo(float** left, float** right);
    virtual bool wantRead51(float** six);
    virtual void doneWriteMono();
    virtual void doneWriteStereo();
    virtual void doneWrite51();
    virtual void setFlagCheckState(bool on) { checkState = on; }
    virtual void addmod(float* dst, const float* src, int n, const float* mod);
    virtual void rplmod(float* dst, const float* src, int n, const float* mod);
    virtual bool allocateBuffers();
    virtual void freeBuffers();
    virtual void clearBufFull();
    virtual void clearBufHostFeed();
    virtual void clearBufNormal();
    virtual void checkSetFlagReady();

    enum WriteState_t { NothingWritten = 0, MonoOpen = 1, StereoOpen = 2, Open51 = 3, Closed = 4 };

    const char* getName() const { return name; }
    bool isPerVoice() const { return perVoice; }
    bool isPerPass() const { return perPass; }
    bool isReady() const { return ready; }
    bool isHostFed() const { return hostFed; }
    bool holdsMono() const { return isMono; }
    bool holdsStereo() const { return isStereo; }
    bool holds51() const { return is51; }
    int getFrames() const { return frames; }
    int getPassFrames() const { return passFrames; }
    int getOffset() const { return offset; }
    int getWriteState() const { return writeState; }

private:
    bool setUp(const char* name, int frames, int channels, float* zero, bool hostFed, bool perVoice, bool perPass);
    bool allocateFrames(int frames);
    // Slot s as handed out: its start plus the offset that applies to it.
    float* slot(int s) const;
    bool ownsSlot(int s) const;
    int ownOffset() const;
    // n frames fit every slot from the pointers handed out.
    bool fits(int n) const;
    void clearRange(float* p, int n) const;
    void clearSlot(int s, int n) const;
    bool slotsPresent(const int* list, int count) const;
    void mixFrom(InBuffer2_c* src, int n, bool stereo, const float* mod, bool replace);
    void markWritten(WriteState_t state);

    const char* name = "unnamed";
    bool perVoice = false;
    bool perPass = false;
    float* zero = nullptr;
    int channels = 0;
    int slotCount = 0;
    int frames = 0;
    int writeState = NothingWritten;
    bool ready = false;
    bool hostFed = false;
    bool isMono = false;
    bool isStereo = false;
    bool is51 = false;
    bool monoScratchUsed = false;
    bool stereoScratchUsed = false;
    int passFrames = 0;
    int prevPassFrames = 0;
    int offset = 0;
    float* slots[Slots] = {};
    bool checkState = true;
    // The open write was handed the scratch slots and is mixed in when it
    // is closed; a direct write is not.
    bool writeToScratch = false;
    // Frames written in this pass by copies longer than the pass, which the
    // next pass clears too.
    int touchedFrames = 0;
};
