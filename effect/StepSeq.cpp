/*
 * Runs one step sequencer part on the audio thread, as an arpeggiator or as a step modulator.
 * cachePara stores the parameters into atomics and bumps a serial. takeParameters then copies them
 * into the audio-side fields at the start of most audio-thread entry points. renderBSL advances
 * the clock and splits each block at gate ends and step ends. At those points checkForStart starts
 * a step, ArpStepOff closes the gate, and ArpNextStep moves on and picks the next note through the
 * findNextNote family. offerSync, fullSync and followSong move step lengths or the step index onto
 * the song's step boundaries.
 */
#include "effect/StepSeq.h"

#include "effect/FractToQuarterMultiple.h"
#include "foundation/SafeDivision.h"
#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/PartHost.h"
#include "framework/Tempo.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Each entry fills the width given to createEnu below (8 here), padded with spaces, and the
// entries run in Mode_t order.
constexpr const char* ModeItems
    = "Off     Mod-OnlyUp      Down    Up/Down Up/Down+Down/Up Down/Up+Random  Chord   AsPlayed";
// Five-character entries, indexed from the Resolution parameter's low value of 1.
constexpr const char* ResolutionItems
    = " 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64";
// Five entries of width 5, matching the File IO range 0..4.
constexpr const char* FileItems = "Load Save Copy PasteInit ";
// pubResolution in the header also starts at 13, so the clock and the parameter agree before the
// first cachePara.
constexpr int DefaultResolution = 13;
// The longest step the clock counts in frames without overflowing.
constexpr float MaxStepFrames = 1e9f;
// Frames by which the song's position and a sequencer's count of it may
// round apart.
constexpr double FollowSlack = 2.0;

// Used wherever a note indexes keyUp or voiceEnded or goes to the instrument: 130 becomes 127, -3
// becomes 0.
int clampNote(int n)
{
    return std::clamp(n, 0, 127);
}

// Into 0..127: lowered by octaves while above, folded into the lowest
// octave when negative.
int foldNote(int n)
{
    // For example 140 becomes 128 and then 116, keeping its pitch class.
    while (n > 127)
        n -= 12;
    // The double modulo keeps the result non-negative: -5 gives 7 and -13 gives 11.
    if (n < 0)
        n = ((n % 12) + 12) % 12;
    return n;
}

// Every character of a step text that may be written in place is read and
// written as an atomic byte: the clock, the parameter side and the editor
// touch the same text.
void storeChar(char* text, int i, char c)
{
    // Relaxed order: only each byte is indivisible, so a reader during a copy can see some new
    // characters and some old ones.
    std::atomic_ref<char>(text[i]).store(c, std::memory_order_relaxed);
}

char loadChar(const char* text, int i)
{
    // The cast only satisfies atomic_ref's need for a non-const object; the load writes nothing.
    return std::atomic_ref<char>(const_cast<char&>(text[i])).load(std::memory_order_relaxed);
}

// A text of exactly the pattern's length, or null.
char* patternText(Parameter_c* p)
{
    if (p == nullptr)
        return nullptr;
    // The text is the parameter's own heap copy: writing into it in place
    // keeps its address for every reader.
    char* text = const_cast<char*>(p->getCharPtrText());
    if (text == nullptr)
        return nullptr;
    int n = 0;
    // Counting stops one past TextLength, so a longer text is caught without reading to its end:
    // 258 characters return the text, 257 or 259 return null.
    while (n <= StepSeq_c::TextLength && loadChar(text, n) != 0)
        ++n;
    return n == StepSeq_c::TextLength ? text : nullptr;
}

} // namespace

// Every text character is a value plus 1, so no character is zero and patternText's length count
// sees the whole pattern.
StepSeq_c::StepSeq_c(int stepMode)
{
    // Capped at 254 so that mode + 1 still fits in one byte.
    const int mode = std::clamp(stepMode, 0, 254);
    for (int i = 0; i < MaxSteps; ++i) {
        stepValues[i].store(60);
        stepModes[i].store(static_cast<uint8_t>(mode));
    }
    // -1 marks an empty entry in the played-note list.
    std::fill(std::begin(playing), std::end(playing), -1);
    // Character 0 is step 0 plus 1; character 1 is length 16 plus 1.
    textBuffer[0] = 1;
    textBuffer[1] = 17;
    for (int i = 0; i < MaxSteps; ++i) {
        // Each step starts with value 60 (stored as 61) and the constructor's mode plus 1.
        textBuffer[2 + 2 * i] = 61;
        textBuffer[3 + 2 * i] = static_cast<char>(mode + 1);
    }
    textBuffer[TextLength] = 0;
}

StepSeq_c::~StepSeq_c() { }

// ---- binding ----

int StepSeq_c::getChunkId()
{
    return chunkIdOf("SEQ1");
}

void StepSeq_c::setSynthPtr(PartHost_i* s)
{
    Part_c::setSynthPtr(s);
    // Null when the host lacks StepSeqHost_i. cachePara then publishes nothing, and the
    // checkForStart and file calls stay inert.
    seqHost = dynamic_cast<StepSeqHost_i*>(s);
}

int StepSeq_c::create(PartHost_i* s, NoteFreqTable_c* t)
{
    // The host is bound here as well as in setSynthPtr, whichever runs.
    const int id = Part_c::create(s, t);
    if (s != nullptr)
        seqHost = dynamic_cast<StepSeqHost_i*>(s);
    return id;
}

void StepSeq_c::create(int slot_, StepSeqInstrument_i* instrument_, int maxLength_)
{
    if (instrument_ == nullptr)
        return;
    slot = slot_;
    instrument = instrument_;
    // For example 200 becomes 128 and 1 becomes 2. Without a ParaSet yet, getParaSetPtr applies
    // the limit later.
    maxLength = std::clamp(maxLength_, 2, MaxSteps);
    if (paraSet != nullptr)
        for (int s = 0; s < paraSet->getSetCount(); ++s)
            paraSet->setParaHiVal(s, Length, maxLength);
}

void StepSeq_c::getParaSetPtr(ParaSet_c** slot_, int sets)
{
    createParaSet(slot_, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // Until create names the longest sequence, every length is offered.
        const int longest = maxLength > 0 ? maxLength : MaxSteps;
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(    { .name = "Version",                       .low = 200,     .high = 9900,         .precision = 2, .def = 200 });
        p[OnOff].createOnOff(    { .name = "On/Off",                                                                              .def = 1 });
        p[OpMode].createEnu(     { .name = "Op.Mode",                       .low = ModeOff, .high = ModeAsPlayed, .width = 8,     .def = ModeOff,           .entries = ModeItems });
        p[Resolution].createEnu( { .name = "Resolution",   .unit = "Notes", .low = 1,       .high = 18,           .width = 5,     .def = DefaultResolution, .entries = ResolutionItems });
        // Until create has run, maxLength is -1 and the full 128 steps are allowed.
        p[Length].createNum(     { .name = "Length",       .unit = "Steps", .low = 2,       .high = longest,      .precision = 0, .def = 16 });
        p[Octaves].createNum(    { .name = "Octaves",      .unit = "Oct",   .low = 1,       .high = 4,            .precision = 0, .def = 1 });
        p[Swing].createNum(      { .name = "Swing",        .unit = "%",     .low = 0,       .high = 100,          .precision = 0, .def = 0 });
        p[PlayedVeloc].createNum({ .name = "Played Veloc", .unit = "%",     .low = 0,       .high = 100,          .precision = 0, .def = 50 });
        p[FixNote].createNote(   { .name = "FixNote",                       .low = 0,       .high = 127,          .precision = 0, .def = 60 });
        p[FixVelo].createNum(    { .name = "FixVelo",                       .low = 0,       .high = 127,          .precision = 0, .def = 100 });
        p[StepData].createCharPtr("StepData", false, false, textBuffer);
        p[NoteLength].createNum( { .name = "Note Length",  .unit = "%",     .low = 0,       .high = 100,          .precision = 0, .def = 50 });
        p[FileIO].createEnu(     { .name = "File IO",                       .low = 0,       .high = 4,            .width = 5,     .def = 0,                 .entries = FileItems });
        p[Restart].createOnOff(  { .name = "On/Off",                                                                              .def = 1 });
        // clang-format on
        paraSet->spreadPara();
    }
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void StepSeq_c::prepProc(int idx, Note_c n, bool first)
{
    // Forwarded only once getParaSetPtr has built the parameters.
    if (paraSet != nullptr)
        Part_c::prepProc(idx, n, first);
}

// ---- parameters ----

void StepSeq_c::setParaCharPtr(int set, int column, const char* text)
{
    if (column != StepData || paraSet == nullptr) {
        Part_c::setParaCharPtr(set, column, text);
        return;
    }
    // strnlen is bounded at 259, so an unterminated or longer text is never read past that point.
    if (text == nullptr || strnlen(text, TextLength + 1) != TextLength)
        return;
    char* own = patternText(paraAt(set, StepData));
    if (own == nullptr) {
        // No full text yet (a stored text of another length): it is
        // replaced while the clock cannot be looking at it.
        if (instrument != nullptr && !instrument->holdStepText(true))
            return;
        Part_c::setParaCharPtr(set, column, text);
        if (instrument != nullptr)
            instrument->releaseStepText();
        return;
    }
    // Characters 0 and 1 are the display's (see showInText): the stored
    // ones stay as they are.
    for (int i = ShownChars; i < TextLength; ++i)
        storeChar(own, i, text[i]);
    // Runs the part's change handling for the new pattern, as a whole-text replacement would.
    postprocessParaChange(set, column);
}

void StepSeq_c::setParaString(int set, int column, Qua::String_c text)
{
    // Routed through the char path so strings get the same length check and in-place copy.
    if (column == StepData)
        setParaCharPtr(set, column, text.c_str());
    else
        Part_c::setParaString(set, column, text);
}

void StepSeq_c::getParaCharPtr(int set, int column, char* dst, int size)
{
    Part_c::getParaCharPtr(set, column, dst, size);
    // size must exceed 258 to hold the full text and its terminator. Only a complete copy gets the
    // live characters.
    if (column == StepData && dst != nullptr && size > TextLength
        && strnlen(dst, TextLength + 1) == TextLength)
        showInText(set, dst);
}

void StepSeq_c::getParaString(int set, int column, Qua::String_c* out)
{
    Part_c::getParaString(set, column, out);
    if (column == StepData && out != nullptr && out->size() == size_t(TextLength))
        showInText(set, out->data());
}

void StepSeq_c::getDisplay(int set, int column, Qua::String_c& out)
{
    Part_c::getDisplay(set, column, out);
    if (column == StepData && out.size() == size_t(TextLength))
        showInText(set, out.data());
}

void StepSeq_c::showInText(int set, char* text) const
{
    // Other sets keep the characters stored with them.
    if (set != outIdx)
        return;
    // The +1 keeps both characters nonzero: step 0 shows as 1, and length 16 shows as 17.
    text[0] = static_cast<char>(shownStep.load(std::memory_order_relaxed) + 1);
    text[1] = static_cast<char>(pubLength.load(std::memory_order_relaxed) + 1);
}

void StepSeq_c::showStep()
{
    // Atomic because display readers on other threads read it through showInText.
    shownStep.store(currentStep, std::memory_order_relaxed);
    if (seqHost != nullptr)
        seqHost->updateActiveStep(slot, currentStep);
}

void StepSeq_c::readSteps()
{
    // A null renderPara becomes a null parameter pointer, which patternText turns into a null
    // text.
    const char* text = patternText(renderPara != nullptr ? renderPara + StepData : nullptr);
    if (text == nullptr)
        return; // a text of another length leaves the steps as they are
    for (int i = 0; i < MaxSteps; ++i) {
        // For example character 61 gives value 60. A mode character of 129 gives 128 (tie), and 1
        // gives 0 (rest).
        stepValues[i].store(static_cast<int8_t>(static_cast<uint8_t>(loadChar(text, 2 + 2 * i)) - 1),
            std::memory_order_relaxed);
        stepModes[i].store(static_cast<uint8_t>(static_cast<uint8_t>(loadChar(text, 3 + 2 * i)) - 1),
            std::memory_order_relaxed);
    }
}

void StepSeq_c::cachePara(CacheReason_t reason, int /*set*/, int column)
{
    // A tempo change changes no published value, because getBaseStepLength reads the tempo each
    // time it is called.
    if (reason == CacheReason_t::Tempo || renderPara == nullptr || instrument == nullptr
        || seqHost == nullptr)
        return;
    const Parameter_c* p = renderPara;
    // For example, with maxLength 32 a Length of 64 becomes 32.
    const int len = std::clamp(p[Length].getVal(), 2, maxLength > 0 ? maxLength : MaxSteps);
    pubMode.store(std::clamp(p[OpMode].getVal(), int(ModeOff), int(ModeAsPlayed)), std::memory_order_relaxed);
    pubLength.store(len, std::memory_order_relaxed);
    // A percentage becomes a fraction: 50 becomes 0.5.
    pubNoteLength.store(std::clamp(p[NoteLength].getVal(), 0, 100) / 100.0f, std::memory_order_relaxed);
    pubOctaves.store(std::clamp(p[Octaves].getVal(), 1, 4), std::memory_order_relaxed);
    pubSwing.store(std::clamp(p[Swing].getVal(), 0, 100) / 100.0f, std::memory_order_relaxed);
    pubRestart.store(p[Restart].getSwOn(), std::memory_order_relaxed);
    pubResolution.store(p[Resolution].getVal(), std::memory_order_relaxed);
    pubPlayedVeloc.store(std::clamp(p[PlayedVeloc].getVal(), 0, 100), std::memory_order_relaxed);
    // Column -1 is handled like every column: the steps are reread and a mode check is requested.
    if (column == -1 || column == StepData)
        readSteps();
    // Bumped even when the mode value stays the same, so takeParameters runs its stop check for
    // any re-cache of OpMode.
    if (column == -1 || column == OpMode)
        modeSerial.fetch_add(1, std::memory_order_relaxed);
    // The release pairs with the acquire in takeParameters, so the relaxed stores above are
    // visible once the new serial is seen.
    pubSerial.fetch_add(1, std::memory_order_release);
}

void StepSeq_c::takeParameters()
{
    const uint32_t serial = pubSerial.load(std::memory_order_acquire);
    if (serial == seenSerial)
        return;
    seenSerial = serial;
    const int oldMode = opMode;
    opMode = pubMode.load(std::memory_order_relaxed);
    length = pubLength.load(std::memory_order_relaxed);
    // A shorter pattern restarts the running step: step 20 with length 16 goes back to 0.
    if (currentStep >= length)
        currentStep = 0;
    noteLength = pubNoteLength.load(std::memory_order_relaxed);
    octaves = pubOctaves.load(std::memory_order_relaxed);
    if (currentOctave >= octaves)
        currentOctave = 0;
    swing = pubSwing.load(std::memory_order_relaxed);
    restart = pubRestart.load(std::memory_order_relaxed);

    const uint32_t modes = modeSerial.load(std::memory_order_relaxed);
    // The stop logic below runs only after the mode column was cached.
    if (modes == seenModeSerial)
        return;
    seenModeSerial = modes;
    // Entering the modulator mode starts with no pending key-up or ended-voice flags.
    if (opMode == ModeModOnly) {
        std::fill(std::begin(keyUp), std::end(keyUp), false);
        std::fill(std::begin(voiceEnded), std::end(voiceEnded), false);
    }
    const bool noteStep = stepMode(currentStep) != Rest;
    const bool running = position >= 0;
    // A stop happens in three cases. Leaving an arpeggio mode for Off or Mod-Only while a note
    // step runs. Entering Chord from another arpeggio mode while running on a note step. Entering
    // any arpeggio mode from Off or Mod-Only.
    const bool stop
        = ((opMode == ModeOff || opMode == ModeModOnly) && isPlayingMode(oldMode) && noteStep && running)
        || (opMode == ModeChord && isPlayingMode(oldMode) && oldMode != ModeChord && running && noteStep)
        || (isPlayingMode(opMode) && !isPlayingMode(oldMode));
    if (!stop || instrument == nullptr)
        return;
    // Only slot 0 appends a command to the host before the reset.
    if (slot == 0 && seqHost != nullptr)
        seqHost->holdCmdtoRT('S', outIdx, 0, nullptr, nullptr, HD_Append);
    // Ends sounding notes, empties the held list and goes back to step 0.
    fullReset(true);
}

void StepSeq_c::postprocessParaChange(int set, int column)
{
    if (synth != nullptr)
        Part_c::postprocessParaChange(set, column);
    // File actions go to the host only once the part is ready.
    if (ready && column == FileIO && seqHost != nullptr)
        seqHost->handlePartFileIO(this, set, getParaVal(set, FileIO), "Arpeggiator");
}

void StepSeq_c::resetPara(int first, int end)
{
    if (paraSet == nullptr)
        return;
    first = std::max(first, 0);
    end = std::min(end, paraSet->getSetCount());
    for (int s = first; s < end; ++s) {
        // The mode is read before the reset and written back after it, so a reset never changes
        // the operating mode.
        const int mode = getParaVal(s, OpMode);
        Part_c::resetPara(s, s + 1);
        if (mode == ModeModOnly) {
            // A step modulator comes back with neutral steps.
            char neutral[TextLength + 1];
            // A full-length text of value 60 and mode 60 per step. It goes through setParaCharPtr,
            // so characters 0 and 1 keep their stored values.
            neutral[0] = 1;
            neutral[1] = 17;
            std::memset(neutral + 2, 61, TextLength - 2);
            neutral[TextLength] = 0;
            setParaCharPtr(s, StepData, neutral);
            for (int i = 0; i < MaxSteps; ++i)
                textBuffer[3 + 2 * i] = 101;
        }
        setParaVal(s, OpMode, mode);
    }
}

// ---- timing ----

float StepSeq_c::getBaseStepLength()
{
    const int r = resolution();
    // Resolutions outside the fraction table count as one quarter.
    const float f = r >= FractLowest && r <= FractHighest ? FractToQuarterMultiple(r) : 1.0f;
    const float seconds = static_cast<float>(f * 60.0 * getTempo().songRecBpm());
    // For example, if seconds comes out as 0.25 at 44100 Hz, b is 11025 frames.
    const float b = getSampleRate() * seconds;
    // A tempo of 0 or a rate not yet set must not make the clock count
    // forever or never.
    if (!(b >= 1.0f))
        return 1.0f;
    return std::min(b, MaxStepFrames);
}

void StepSeq_c::renderBSL(int n)
{
    if (instrument == nullptr)
        return;
    // Parameters are taken even for an empty block.
    takeParameters();
    if (n < 1)
        return;
    // getSync(true) reports against the position before this block.
    previousPosition = position;
    if (opMode == ModeOff) {
        // Off: slot 0 renders the whole block with no splitting, and other slots render nothing.
        if (slot == 0)
            instrument->renderBSLC(n);
        return;
    }
    // Only slot 0 renders, and empty pieces are skipped.
    const auto render = [&](int k) {
        if (slot == 0 && k > 0)
            instrument->renderBSLC(k);
    };
    // Each pass renders up to the next gate end or step end. For example, with gate 5512, position
    // 5000 and n 600, the pass renders 512 frames, calls ArpStepOff and leaves 88 frames for the
    // rest.
    while (n > 0) {
        checkForStart();
        const int p = position;
        // A stopped sequencer renders the remaining frames unsplit.
        if (p < 0) {
            render(n);
            return;
        }
        if (p < gateLength) {
            // The comparison is strict, so reaching the gate end exactly still calls ArpStepOff in
            // this block.
            if (p + n < gateLength) {
                render(n);
                position += n;
                return;
            }
            const int k = gateLength - p;
            render(k);
            position += k;
            n -= k;
            ArpStepOff();
        } else {
            const int e = gateLength + restLength;
            if (p + n < e) {
                render(n);
                position += n;
                return;
            }
            // A step that followSong shortened below the current position ends at once, with no
            // frames rendered.
            const int k = std::max(e - p, 0);
            render(k);
            position += k;
            n -= k;
            // Sets position to 0 for the next step, or to -1 to stop.
            ArpNextStep();
        }
    }
}

int StepSeq_c::startStep()
{
    if (instrument == nullptr)
        return INT_MAX;
    takeParameters();
    if (opMode == ModeOff || position < 0)
        return INT_MAX;
    // The step due at position 0 starts before the caller renders frames that it modulates.
    checkForStart();
    // At least 1 frame, so a caller that loops on the result always advances.
    return std::max(gateLength + restLength - position, 1);
}

void StepSeq_c::announceStep()
{
    const int s = stepMode(currentStep);
    // A rest sends mode 0. A tie leaves the previous modulation in place.
    if (s != Tie)
        instrument->setArpModSource(slot, s * 0.007874016f, opMode == ModeModOnly);
}

void StepSeq_c::setStepLength(float frames)
{
    // For example, a step of 11025.4 frames at noteLength 0.5 gives gate 5513, rest 5512 and
    // carried 0.4.
    stepLength = std::clamp(frames, 1.0f, MaxStepFrames);
    // At least one frame of gate even at a note length of 0%.
    gateLength = std::max(1, static_cast<int>(stepLength * noteLength + 0.5f));
    restLength = std::max(0, static_cast<int>(stepLength + 0.5f) - gateLength);
    keepFraction();
}

void StepSeq_c::keepFraction()
{
    // The fraction is capped at one frame either way, so one odd step cannot skew the next by
    // much.
    carried = std::clamp(stepLength - static_cast<float>(gateLength + restLength), -1.0f, 1.0f);
}

void StepSeq_c::checkForStart()
{
    // Runs once per step: stepStarted guards against a second start while the position is still 0.
    if (instrument == nullptr || seqHost == nullptr || position != 0 || stepStarted)
        return;
    stepStarted = true;
    length = std::clamp(length, 2, MaxSteps);
    currentStep = std::clamp(currentStep, 0, length - 1);
    const int s = stepMode(currentStep);
    // The modulator never plays notes, and rests and ties start none.
    if (s != Tie && s != Rest && opMode != ModeModOnly)
        ArpNoteOn();
    announceStep();
    const float b = getBaseStepLength();
    // Swing lengthens even steps and shortens odd ones by the same amount. With b 11025 and swing
    // 0.5, the steps are 13781.25 and 8268.75 frames, and each pair still spans two base steps.
    stepLength = currentStep % 2 == 0 ? b * (1.0f + 0.5f * swing) : b * (1.0f - 0.5f * swing);
    if (syncPending) {
        float o = syncOffset;
        // With no offset from offerSync or followSong, the sequencer aligns to another sequencer
        // through the host. A non-finite reply counts as 0.
        if (std::fabs(o) < 0.001f) {
            o = seqHost->getOtherSeqSync(outIdx, resolution());
            if (!std::isfinite(o))
                o = 0.0f;
            syncOffset = o;
        }
        stepLength += o;
        // A negative length becomes one base step longer.
        if (stepLength < 0.0f)
            stepLength += b;
        syncOffset = 0.0f;
    } else {
        // A synced step drops the carried fraction. Other steps take it on.
        stepLength += carried;
    }
    setStepLength(stepLength);
    syncPending = false;
}

void StepSeq_c::ArpStepOff()
{
    const int next = (currentStep + 1) % length;
    // Notes carry through when the next step is a tie. A rest step started none, and the modulator
    // plays none.
    if (stepMode(next) == Tie || stepMode(currentStep) == Rest || opMode == ModeModOnly)
        return;
    stopPlaying();
}

void StepSeq_c::ArpNextStep()
{
    // Wraps to step 0 after the last step.
    currentStep = (currentStep + 1) % length;
    showStep();
    position = 0;
    stepStarted = false;
    const int s = stepMode(currentStep);
    // Rests and ties keep the current note and octave.
    if (s == Rest || s == Tie)
        return;
    if (opMode == ModeChord) {
        // Chord mode only moves up through the octaves. With no keys held, it stops.
        if (heldCount > 0) {
            currentOctave = (currentOctave + 1) % octaves;
        } else {
            current.note = -1;
            position = -1;
        }
    } else if (!findNextNote()) {
        position = -1; // stopped until a note starts it again
    }
}

// ---- notes ----

void StepSeq_c::ArpNoteOn()
{
    // Guards the step index before it reads a step's mode.
    length = std::min(length, int(MaxSteps));
    currentStep = std::min(currentStep, length - 1);
    if (opMode == ModeChord) {
        for (int i = 0; i < heldCount; ++i)
            ArpNoteOnChord(i);
        return;
    }
    playNote(current);
}

void StepSeq_c::ArpNoteOnChord(int i)
{
    if (i >= 0 && i < heldCount)
        playNote(held[i]);
}

void StepSeq_c::playNote(const HeldNote_t& h)
{
    if (h.note < 0 || instrument == nullptr)
        return;
    // Velocity blends the played and step values. With played 80, step mode 100 and 50%, the
    // result is 0.5 × 80 + 0.5 × 100 = 90, kept within 1..127.
    const float k = pubPlayedVeloc.load(std::memory_order_relaxed) / 100.0f;
    const int s = stepMode(currentStep);
    const int velocity = std::clamp(static_cast<int>(h.velocity * k + (1.0f - k) * s), 1, 127);
    // Octave transposition folds back into range: 120 one octave up becomes 120.
    const int note = foldNote(h.note + 12 * currentOctave);
    if (playingCount >= MaxPlaying) {
        // Full: the oldest note ends to make room, so none is left hanging.
        if (slot == 0)
            instrument->noteOffCore(NoteC_c(clampNote(playing[0]), 0, 0));
        // The oldest note leaves the front, and the new one is appended at the end.
        std::copy(playing + 1, playing + MaxPlaying, playing);
        playing[--playingCount] = -1;
    }
    if (slot == 0)
        instrument->noteOnCore(NoteC_c(note, velocity, 0), h.incoming);
    // Recorded in every slot, so stopPlaying keeps the same count, though only slot 0 sounds
    // notes.
    playing[playingCount++] = note;
}

void StepSeq_c::stopPlaying()
{
    for (int i = 0; i < playingCount; ++i) {
        if (slot == 0 && instrument != nullptr)
            instrument->noteOffCore(NoteC_c(clampNote(playing[i]), 0, 0));
        playing[i] = -1;
    }
    playingCount = 0;
}

void StepSeq_c::noteOn(NoteC_c n, NoteC_c incoming)
{
    if (instrument == nullptr)
        return;
    takeParameters();
    switch (opMode) {
    // Off passes notes straight to the instrument from slot 0.
    case ModeOff:
        if (slot == 0)
            instrument->noteOnCore(n, incoming);
        return;
    case ModeModOnly: {
        if (slot == 0)
            instrument->noteOnCore(n, incoming);
        // The modulator also plays the note through and holds it, so steps restart with new keys.
        handleNoteOn(n, incoming);
        const int k = clampNote(n.note);
        keyUp[k] = false;
        voiceEnded[k] = false;
        return;
    }
    default:
        // Arpeggio modes only hold the note; the clock decides when it sounds.
        handleNoteOn(n, incoming);
        return;
    }
}

void StepSeq_c::handleNoteOn(NoteC_c n, NoteC_c incoming)
{
    // Notes beyond 32 held are dropped, but the start logic below still runs.
    if (heldCount < MaxHeld) {
        HeldNote_t& h = held[heldCount];
        h.note = static_cast<int8_t>(clampNote(n.note));
        h.velocity = static_cast<int8_t>(std::clamp(static_cast<int>(n.velocity), 0, 127));
        h.arrival = arrivalCounter++;
        h.incoming = incoming;
        ++heldCount;
        const int s = stepMode(std::clamp(currentStep, 0, MaxSteps - 1));
        // A note added during an open chord gate on a note step (1..127, so no rest or tie) sounds
        // at once.
        if (opMode == ModeChord && heldCount >= 2 && position > 0 && position < gateLength && s >= 1
            && s <= 127)
            ArpNoteOnChord(heldCount - 1);
        // Insertion: equal notes keep their order.
        for (int i = heldCount - 1; i > 0 && held[i - 1].note > held[i].note; --i)
            std::swap(held[i - 1], held[i]);
    }
    // Only the first note after silence starts the clock: either the only held note with nothing
    // current, or a note after all keys went up.
    if (heldCount == 0 || !((heldCount == 1 && current.note < 0) || allKeysUp))
        return;
    allKeysUp = false;
    syncPending = true;
    // A stopped clock always restarts at the step start. A running clock restarts there only with
    // the restart flag.
    if (position == -1 || restart) {
        position = 0;
        stepStarted = false;
    }
    if (restart)
        currentStep = 0;
    current = held[0];
    showStep();
    // Down/Up modes start descending from the top octave. Down also starts at the top octave, and
    // the other modes start at octave 0.
    const bool downFirst = opMode == ModeDownUp || opMode == ModeDownUpPlus;
    direction = downFirst ? 1 : 0;
    currentOctave = downFirst || opMode == ModeDown ? octaves - 1 : 0;
}

void StepSeq_c::noteOff(NoteC_c n)
{
    if (instrument == nullptr)
        return;
    takeParameters();
    switch (opMode) {
    case ModeOff:
        if (slot == 0)
            instrument->noteOffCore(n);
        return;
    case ModeModOnly: {
        if (slot == 0)
            instrument->noteOffCore(n);
        const int k = clampNote(n.note);
        // The modulator removes the note only once both its key is up and its voice has ended, in
        // either order.
        keyUp[k] = true;
        if (voiceEnded[k])
            removeHeld(k);
        return;
    }
    default:
        // The raw note number is compared, as it was stored clamped.
        removeHeld(n.note);
        return;
    }
}

void StepSeq_c::noteVanishes(int note)
{
    if (instrument == nullptr)
        return;
    takeParameters();
    if (opMode != ModeModOnly)
        return;
    const int k = clampNote(note);
    voiceEnded[k] = true;
    if (keyUp[k])
        removeHeld(k);
}

void StepSeq_c::removeHeld(int note)
{
    // Removes only the first match. current keeps its note, so ArpNextStep finds no note and stops
    // once the list is empty.
    for (int i = 0; i < heldCount; ++i) {
        if (held[i].note != note)
            continue;
        std::copy(held + i + 1, held + heldCount, held + i);
        held[--heldCount] = HeldNote_t();
        if (heldCount == 0)
            allKeysUp = true;
        return;
    }
}

void StepSeq_c::fullReset(bool resetStep)
{
    if (instrument == nullptr)
        return;
    // Sounding notes end before the lists are cleared, so none is left without its note off.
    stopPlaying();
    std::fill(std::begin(held), std::end(held), HeldNote_t());
    std::fill(std::begin(playing), std::end(playing), -1);
    heldCount = 0;
    std::fill(std::begin(keyUp), std::end(keyUp), false);
    std::fill(std::begin(voiceEnded), std::end(voiceEnded), false);
    if (resetStep)
        currentStep = 0;
    current.note = -1;
    // The clock stands until the next note starts it.
    position = -1;
    carried = 0.0f;
}

void StepSeq_c::AllNotesOff()
{
    if (instrument == nullptr)
        return;
    takeParameters();
    // The step is kept unless the restart flag is set.
    fullReset(restart);
}

void StepSeq_c::suspend()
{
    fullReset(true);
}

// ---- note selection ----

bool StepSeq_c::findNextNote()
{
    if (heldCount == 0) {
        current.note = -1;
        return false;
    }
    switch (opMode) {
    // The modulator walks the held notes upward.
    case ModeModOnly:
    case ModeUp:
        return findNextNoteUp();
    case ModeDown:
        return findNextNoteDown();
    case ModeUpDown:
    case ModeDownUp:
        return findNextNoteUpDown(true);
    case ModeUpDownPlus:
    case ModeDownUpPlus:
        return findNextNoteUpDown(false);
    case ModeRandom:
        // Note and octave are drawn independently.
        current = held[nextRandom() % static_cast<uint32_t>(heldCount)];
        currentOctave = static_cast<int>(nextRandom() % static_cast<uint32_t>(octaves));
        return true;
    case ModeChord:
        // The chord is played whole by ArpNoteOn, so no single note is chosen.
        return true;
    case ModeAsPlayed:
        return findNextNoteTime();
    default:
        current.note = -1;
        return false;
    }
}

int StepSeq_c::lowestAbove() const
{
    // held is sorted, so the first higher note is the nearest one. Equal notes are skipped as a
    // group.
    for (int i = 0; i < heldCount; ++i)
        if (held[i].note > current.note)
            return i;
    return -1;
}

int StepSeq_c::highestBelow() const
{
    for (int i = heldCount - 1; i >= 0; --i)
        if (held[i].note < current.note)
            return i;
    return -1;
}

bool StepSeq_c::findNextNoteUp()
{
    if (const int i = lowestAbove(); i >= 0) {
        current = held[i];
        return true;
    }
    // Example with held 60, 64, 67 and 2 octaves: 60, 64, 67 in octave 0, then the same in octave
    // 1, then back to octave 0.
    current = held[0];
    currentOctave = (currentOctave + 1) % octaves;
    return true;
}

bool StepSeq_c::findNextNoteDown()
{
    if (const int i = highestBelow(); i >= 0) {
        current = held[i];
        return true;
    }
    current = held[heldCount - 1];
    // Adding octaves before the modulo keeps the result non-negative: octave 0 wraps to octaves-1.
    currentOctave = (currentOctave + octaves - 1) % octaves;
    return true;
}

bool StepSeq_c::findNextNoteUpDown(bool skip)
{
    // A single note moves only through the octaves. With 3 octaves and skip, the sequence is 0, 1,
    // 2, 1, 0, 1. Without skip it is 0, 1, 2, 2, 1, 0, 0, 1.
    if (heldCount == 1) {
        current = held[0];
        if (octaves < 2)
            return true;
        if (direction == 0) {
            if (currentOctave >= octaves - 1) {
                direction = 1;
                if (skip)
                    --currentOctave;
            } else {
                ++currentOctave;
            }
        } else if (currentOctave > 0) {
            --currentOctave;
        } else {
            direction = 0;
            if (skip)
                ++currentOctave;
        }
        return true;
    }
    // From here on at least two notes are held, so the skip indices below stay in range.
    return direction == 0 ? findNextNoteUpDown_Up(skip) : findNextNoteUpDown_Down(skip);
}

bool StepSeq_c::findNextNoteUpDown_Up(bool skip)
{
    if (const int i = lowestAbove(); i >= 0) {
        current = held[i];
        return true;
    }
    if (currentOctave < octaves - 1) {
        current = held[0];
        ++currentOctave;
    } else {
        direction = 1;
        // Skip turns without repeating the top note. Held 60, 64, 67 in one octave gives 60, 64,
        // 67, 64, 60, 64. Without skip it gives 67 twice and 60 twice.
        current = held[skip ? heldCount - 2 : heldCount - 1];
    }
    return true;
}

bool StepSeq_c::findNextNoteUpDown_Down(bool skip)
{
    if (const int i = highestBelow(); i >= 0) {
        current = held[i];
        return true;
    }
    if (currentOctave > 0) {
        current = held[heldCount - 1];
        --currentOctave;
    } else {
        direction = 0;
        current = held[skip ? 1 : 0];
    }
    return true;
}

bool StepSeq_c::findNextNoteTime()
{
    int best = -1;
    for (int i = 0; i < heldCount; ++i)
        if (held[i].arrival > current.arrival && (best < 0 || held[i].arrival < held[best].arrival))
            best = i;
    if (best < 0) {
        // After the latest arrival, the order wraps to the earliest note, one octave higher.
        currentOctave = (currentOctave + 1) % octaves;
        for (int i = 0; i < heldCount; ++i)
            if (best < 0 || held[i].arrival < held[best].arrival)
                best = i;
    }
    current = held[best];
    return true;
}

uint32_t StepSeq_c::nextRandom()
{
    // xorshift32: the C library's generator may take a lock.
    uint32_t x = randomState;
    // A nonzero state never becomes zero, so the nonzero seed keeps the sequence going.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return x;
}

// ---- song position ----

void StepSeq_c::offerSync(int samplesPerBar, int position_, int bar)
{
    const double b = getBaseStepLength();
    // r is the number of frames past the last step boundary of the absolute song position.
    const double r = std::fmod(static_cast<double>(bar) * samplesPerBar + position_, b);
    // Past half a step the offset reaches forward to the next boundary; otherwise it goes back.
    // With b 11025, r 10000 gives +1025 and r 3000 gives -3000.
    syncOffset = static_cast<float>(r >= b / 2.0 ? b - r : -r);
    // The synced step takes no carried fraction.
    carried = 0.0f;
}

int StepSeq_c::songStep(int position_)
{
    // The step whose start is nearest: one more than half over runs on to
    // the boundary after next (offerSync), so it counts as the next step.
    const float steps = std::floor(so_fdiv(static_cast<float>(position_), getBaseStepLength()) + 0.5f);
    const int step = static_cast<int>(std::clamp(steps, -1e6f, 1e6f));
    // The double modulo keeps negative step counts in range: -1 with length 16 gives 15.
    return ((step % length) + length) % length;
}

void StepSeq_c::fullSync(int samplesPerBar, int position_, int bar)
{
    takeParameters();
    offerSync(samplesPerBar, position_, bar);
    // Only the step index is set. The clock position is left as it is.
    currentStep = songStep(position_);
}

void StepSeq_c::followSong(int samplesPerBar, int position_, int bar)
{
    if (instrument == nullptr)
        return;
    takeParameters();
    if (opMode == ModeOff || position < 0)
        return;
    // Frames into the song's step. A boundary a frame or two ahead is taken
    // as reached: the song's count and the sequencer's round apart by that
    // much, and the step under way must not come back for those frames.
    const double b = getBaseStepLength();
    double into = std::fmod(static_cast<double>(bar) * samplesPerBar + position_, b);
    // fmod keeps the sign of a negative position, so a full step is added back.
    if (into < 0.0)
        into += b;
    // With b 11025, into 11024 becomes -1, so the boundary counts as passed. The quarter-step cap
    // keeps tiny steps from being swallowed.
    if (b - into <= std::min(FollowSlack, 0.25 * b))
        into -= b;
    // position_ - into is the song's step start, from which songStep counts the step.
    const int step = songStep(static_cast<int>(std::lround(position_ - into)));
    if (step != currentStep) {
        currentStep = step;
        showStep();
        // A step already under way changes its modulation now. One not yet started gets it from
        // checkForStart.
        if (position > 0 || stepStarted)
            announceStep();
    }
    // The step ends at the song's next step boundary. One that has not
    // started yet takes the length as it starts.
    const float left = static_cast<float>(b - into);
    if (position == 0 && !stepStarted) {
        // With no swing, checkForStart's b plus this offset makes the step exactly left frames
        // long.
        syncOffset = left - static_cast<float>(b);
        syncPending = true;
        return;
    }
    // A gate still open closes after now.
    const bool open = position < gateLength;
    setStepLength(static_cast<float>(position) + left);
    // Without this, renderBSL would find the position past the gate, never call ArpStepOff, and
    // leave the gate's notes hanging.
    if (open && gateLength <= position) {
        gateLength = position + 1;
        restLength = std::max(0, static_cast<int>(stepLength + 0.5f) - gateLength);
        keepFraction();
    }
    syncOffset = 0.0f;
    syncPending = false;
}

float StepSeq_c::getSync(bool previous, int otherResolution)
{
    if (opMode == ModeOff || otherResolution < resolution())
        return 0.0f;
    const int p = previous ? previousPosition : position;
    // A position past a step wraps within it: with b 11025, p 14000 gives -2975.
    return p > 0 ? -std::fmod(static_cast<float>(p), getBaseStepLength()) : 0.0f;
}
