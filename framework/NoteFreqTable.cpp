#include "framework/NoteFreqTable.h"

#include "foundation/Disk.h"
#include "foundation/SafeDivision.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 12 / ln 2 in single precision: a frequency ratio's logarithm in
// equal-tempered semitones.
constexpr float SemitonesPerLn = 17.312339782714844f;

// Cents by which a tonewheel organ's wheels miss equal temperament, for the
// pitch classes C to B.
constexpr double TonewheelCents[12]
    = { 0.0, 0.883, 0.595, 0.288, 0.003, 0.71, 0.704, -0.023, 0.684, 0.399, 0.091, 0.107 };

bool isBlank(unsigned char c)
{
    return c != 0 && c < '!';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isSaneHz(double hz)
{
    return hz >= NoteFreqTable_c::MinHz && hz <= NoteFreqTable_c::MaxHz;
}

} // namespace

void NoteFreqTable_c::getParaSetPtr(ParaSet_c** slot)
{
    createParaSet(slot, 1, Columns);
    if (paraSet == nullptr)
        return;
    if (Parameter_c* r = rowToDefine()) {
        // clang-format off
        // Num numbers count steps of 10^-precision: "Version" 200 is 2.00.
        r[Version].createNum({ .name = "Version", .low = 200, .high = 9900, .precision = 2, .def = 200 });
        r[OnOff].createOnOff({ .name = "On/Off",                                            .def = 0 });
        // clang-format on
        r[Frequencies].createFloatArray("Frequencies", NoteCount);
        r[TunFilePath].createCharPtr("TUN-File Path", true, false, EqualName);
        r[LoadCommand].createCharPtr("Load Command ", false, false, "");
        paraSet->spreadPara();
    }
    row = paraSet->getParaPtr(0);
    init(false);
}

void NoteFreqTable_c::init(bool tonewheel)
{
    if (row == nullptr || paraSet == nullptr)
        return;
    Parameter_c& column = row[Frequencies];
    float* table = column.getFloatArrayPtr();
    if (table == nullptr || column.getFloatCount() < NoteCount)
        return;
    freq = table;
    for (int i = 0; i < NoteCount; ++i) {
        const double semitones = i + (tonewheel ? TonewheelCents[i % 12] / 100.0 : 0.0);
        freq[i] = static_cast<float>(Note0Hz * std::exp2(semitones / 12.0));
    }
    paraSet->setParaCharPtr(0, TunFilePath, tonewheel ? TonewheelName : EqualName);
    checkSetFlagReady();
}

void NoteFreqTable_c::resetPara()
{
    Part_c::resetPara();
    // A reset clears the array: the table's own default is equal temperament.
    if (freq != nullptr && !isSaneTable(freq, NoteCount)) {
        init(false);
        determineSemiScale();
    }
}

void NoteFreqTable_c::postprocessParaChange(int set, int column)
{
    Part_c::postprocessParaChange(set, column);
    if (set < 0 || set > MaxOutIdx || paraSet == nullptr || paraSet->getParaPtr(set) == nullptr)
        return;
    char text[Parameter_c::MaxCharPtrLength + 1];
    if (column == LoadCommand) {
        paraSet->getParaCharPtr(set, LoadCommand, text, sizeof text);
        paraSet->setParaCharPtr(set, TunFilePath, text);
        postprocessParaChange(set, TunFilePath);
        return;
    }
    if (column != TunFilePath && column != -1)
        return;
    paraSet->getParaCharPtr(set, TunFilePath, text, sizeof text);
    if (column == -1 && freq != nullptr && !isSaneTable(freq, NoteCount)) {
        // A whole set from a chunk or a reset: a table the cycle shaper must
        // not play through is equal temperament again; a tuning file named
        // in the set still loads over it below.
        init(false);
        if (text[0] != 0 && !isBuiltInName(text))
            paraSet->setParaCharPtr(set, TunFilePath, text);
    }
    if (text[0] == 0)
        return;
    Tool::Disk::Path_c path(text);
    loadTunFile(path);
    determineSemiScale();
}

bool NoteFreqTable_c::isBuiltInName(const char* path) const
{
    return std::strcmp(path, EqualName) == 0 || std::strcmp(path, TonewheelName) == 0;
}

bool NoteFreqTable_c::loadTunFile(Tool::Disk::Path_c& path)
{
    // The path may come from a stored bank: a built-in name, or any relative
    // path, would be looked up in whatever folder the host runs in.
    if (freq == nullptr || path.empty() || isBuiltInName(path.c_str()) || !path.isAbsolute())
        return false;
    Disk_c disk;
    if (!disk.open(path, true, false))
        return false;
    // Read everything first, so that a refused file leaves the table as it
    // was and the audio thread sees the new entries arrive at once.
    float staged[128];
    bool named[128] = {};
    bool wellFormed = true;
    char line[MaxTunLineChars + 1];
    int lines = 0;
    while (disk.readLine(line, sizeof line) >= 0) {
        if (++lines > MaxTunLines) {
            disk.close();
            return false;
        }
        int note = 0;
        float hz = 0.0f;
        switch (parseTunLine(line, &note, &hz)) {
        case TunLine_t::Note:
            staged[note] = hz;
            named[note] = true;
            break;
        case TunLine_t::Malformed:
            wellFormed = false;
            break;
        case TunLine_t::Other:
            break;
        }
    }
    disk.close();
    for (int i = 0; i < 128; ++i)
        if (named[i])
            freq[i] = staged[i];
    return wellFormed;
}

NoteFreqTable_c::TunLine_t NoteFreqTable_c::parseTunLine(const char* line, int* note, float* hz)
{
    if (line == nullptr)
        return TunLine_t::Other;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    auto skipBlanks = [&p] {
        while (isBlank(*p))
            ++p;
    };
    skipBlanks();
    static const char word[] = "note";
    for (int i = 0; i < 4; ++i, ++p)
        if (*p == 0 || (*p | 0x20) != word[i])
            return TunLine_t::Other;
    skipBlanks();
    if (!isDigit(*p))
        return TunLine_t::Malformed;
    int number = 0;
    for (; isDigit(*p); ++p)
        number = std::min(number * 10 + (*p - '0'), 1000);
    skipBlanks();
    if (*p != '=')
        return TunLine_t::Malformed;
    ++p;
    skipBlanks();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (!isDigit(*p))
        return TunLine_t::Malformed;
    double cents = 0.0;
    for (; isDigit(*p); ++p)
        cents = cents * 10.0 + (*p - '0');
    if (*p == '.' || *p == ',') {
        ++p;
        double scale = 0.1;
        for (; isDigit(*p); ++p, scale *= 0.1)
            cents += (*p - '0') * scale;
    }
    skipBlanks();
    if (*p != 0)
        return TunLine_t::Malformed;
    const double value = Note0Hz * std::exp2((negative ? -cents : cents) / 1200.0);
    const float stored = static_cast<float>(value);
    if (!isSaneHz(value) || !isSaneHz(stored))
        return TunLine_t::Malformed;
    if (note != nullptr)
        *note = std::clamp(number, 0, 127);
    if (hz != nullptr)
        *hz = stored;
    return TunLine_t::Note;
}

bool NoteFreqTable_c::isSaneTable(const float* table, int count)
{
    if (table == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
        if (!isSaneHz(table[i]))
            return false;
    return true;
}

void NoteFreqTable_c::determineSemiScale()
{
    semiSteps = 12;
    semiScale = 1.0f;
    if (freq == nullptr)
        return;
    const float r = so_fdiv(freq[43], freq[42]);
    bool uniform = true;
    for (int j = 0; j <= 34 && uniform; ++j)
        uniform = std::fabs(so_fdiv(r, so_fdiv(freq[44 + j], freq[43 + j])) - 1.0f) <= 0.03f;
    if (uniform && r > 0.0f && std::isfinite(r))
        semiScale = std::log(r) * SemitonesPerLn;
    const float f60 = freq[60];
    float nearest = f60;
    for (int n = 61; n <= 126; ++n) {
        const float distance = std::fabs(freq[n] * 0.5f - f60);
        if (distance < nearest) {
            nearest = distance;
            semiSteps = n - 60;
        }
    }
}

void NoteFreqTable_c::fixSongLoad()
{
    if (freq == nullptr || isSaneTable(freq, NoteCount))
        return;
    init(false);
    determineSemiScale();
}

float NoteFreqTable_c::get(float note)
{
    if (freq == nullptr)
        return 0.0f;
    if (std::isnan(note))
        note = 60.0f;
    note = std::clamp(note, -MaxNote, MaxNote);
    const int i = static_cast<int>(note);
    int index = i;
    // The distance from the entry the line starts at: the fraction, or
    // beyond note 127 the way along the line from 126 to 127 (with the
    // fraction alone, note 127 would read note 126).
    float along = note - static_cast<float>(i);
    double factor = 1.0;
    if (i < 0) {
        const int octaves = (-i - 1) / 12 + 1;
        factor = std::pow(static_cast<double>(so_fdiv(freq[48], freq[60])), octaves);
        index = i + 12 * octaves;
    } else if (index > 126) {
        index = 126;
        along = note - 126.0f;
    }
    const float line = (freq[index + 1] - freq[index]) * along + freq[index];
    const double result = static_cast<double>(line) * factor;
    // Only a table with entries out of order, or cleared and not yet
    // mended, gets here; the audio thread still gets a plain number.
    if (std::isnan(result) || std::fabs(result) < 1e-30)
        return 0.0f;
    return static_cast<float>(std::clamp(result, -1e9, 1e9));
}

int NoteFreqTable_c::getNoteNr(float f)
{
    if (freq == nullptr || std::isnan(f))
        return 60;
    int index = 63;
    for (int step = 32; step >= 1; step /= 2)
        index += freq[index] > f ? -step : step;
    return index == 126 && f > freq[126] ? 127 : index;
}
