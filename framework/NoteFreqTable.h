#pragma once

#include "foundation/Path.h"
#include "framework/ChunkId.h"
#include "framework/Part.h"

#include <cstdint>

// The plug-in's tuning table: the frequencies of notes 0..128, kept as a
// float-array parameter so that the table travels in the bank chunk. It
// starts as twelve-tone equal temperament at A = 440 Hz, can be filled from
// a ".tun" text file, and answers the frequency of a fractional note (get)
// and the note of a frequency (getNoteNr).
//
// Every entry is kept finite and within MinHz..MaxHz: a file line that
// would leave that range is ignored like a malformed line, and a table read
// from a chunk (or cleared by a reset) with any entry outside it falls back
// to equal temperament. get and getNoteNr are called on the audio thread and
// answer finite values for any input.
class NoteFreqTable_c : public Part_c {
public:
    enum Column_t { Version, OnOff, Frequencies, TunFilePath, LoadCommand, Columns };

    static constexpr int NoteCount = 129;
    static constexpr int ChunkId = chunkIdOf("TUN0");
    // Note 0 of the MIDI scale in equal temperament at A = 440 Hz.
    static constexpr double Note0Hz = 8.175798915643707;
    static constexpr float MinHz = 0.01f;
    static constexpr float MaxHz = 20000.0f;
    // The longest .tun line in characters; longer lines are read in pieces.
    static constexpr int MaxTunLineChars = 320;
    // A .tun file names each of 128 notes once, with a header and perhaps
    // further sections around them: a few hundred lines. A file with more
    // is not a tuning (a log, a disc image named in a foreign bank) and is
    // refused before it can keep the host reading: at most this many pieces
    // of at most MaxTunLineChars bytes, about 1.3 MB, are ever read.
    static constexpr int MaxTunLines = 4096;
    static constexpr const char* EqualName = "12 Tone Equal";
    static constexpr const char* TonewheelName = "Tonewheel";

    // What parseTunLine found in one line.
    enum class TunLine_t { Other, Malformed, Note };

    NoteFreqTable_c() = default;

    using Part_c::getParaSetPtr;
    using Part_c::postprocessParaChange;
    using Part_c::resetPara;

    // Builds the one-set table in *slot (or shares it), then init (false).
    void getParaSetPtr(ParaSet_c** slot) override;
    int getChunkId() override { return ChunkId; }
    // Resets the table; cleared frequencies become equal temperament.
    void resetPara() override;
    // Column 3 or the whole set: a tuning file named in column 3 is loaded,
    // then the step size is measured; a built-in name loads nothing. Column
    // 4: its path is copied to column 3, which reacts as above. A whole set
    // whose frequencies are not all sane (a reset clears them) is first
    // replaced by equal temperament.
    void postprocessParaChange(int set, int column) override;

    // Equal temperament, or the tonewheel stretch of each pitch class;
    // column 3 names it; the part becomes ready. Nothing without a table.
    virtual void init(bool tonewheel);
    // Reads a .tun file (see parseTunLine). False without table, for an
    // empty or relative path or a built-in name, when the file cannot be
    // opened, or when it has more than MaxTunLines lines (table unchanged
    // then); also false when a line beginning with NOTE was malformed or out
    // of range, but the good lines are applied all the same.
    virtual bool loadTunFile(Tool::Disk::Path_c& path);
    // Measures semiSteps (table steps per octave) and semiScale (one step
    // in equal-tempered semitones when the steps are uniform).
    virtual void determineSemiScale();
    // After a bank chunk was read: equal temperament again unless every
    // entry is finite and within MinHz..MaxHz.
    virtual void fixSongLoad();
    // The frequency of a fractional note; 0 without table. Notes below 0 are
    // folded up by octaves, notes above 127 continue the line from 126 to
    // 127; a note that is not a number reads as note 60, and notes are held
    // within +-MaxNote.
    virtual float get(float note);
    // The note for a frequency (an even note or 127, within one note of the
    // one at or below f); 60 without table and for a frequency that is not
    // a number.
    virtual int getNoteNr(float f);

    // One line of a .tun file: optional blanks (any byte below '!'), NOTE in
    // any case, blanks, the note number, blanks, '=', blanks, cents above
    // note 0 (optional '-', digits, optional '.' or ',' with digits), blanks.
    // Note: *note (clamped to 0..127) and *hz are set; Malformed: a line
    // beginning with NOTE that is not of that form, or whose frequency is
    // not within MinHz..MaxHz; Other: any other line.
    static TunLine_t parseTunLine(const char* line, int* note, float* hz);
    // True when every one of the count entries is finite and within range.
    static bool isSaneTable(const float* table, int count);

    static constexpr float MaxNote = 1024.0f;

    const float* getFreq() const { return freq; }
    int getSemiSteps() const { return semiSteps; }
    float getSemiScale() const { return semiScale; }

protected:
    bool isBuiltInName(const char* path) const;

    float* freq = nullptr;
    int32_t semiSteps = 12;
    float semiScale = 1.0f;
    Parameter_c* row = nullptr;
};
