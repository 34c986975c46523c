#pragma once

#include "editor/CControlQx.h"

#include <memory>
#include <string>
#include <vector>

class ControlHost_i;
class FileDialog_c;

namespace VSTGUI {
class CBitmap;
}

// Controls that do more than drag a value: the step grid of a step
// sequencer, the file button, the waveform view and the touch area.
//
// User-interface thread only, as CControlQx; their timers fire on it.

// The step grid: shows and edits the sequencer's step text (258
// characters: current step + 1, length + 1, then per step of 128 the value
// + 1 and the second field + 1; second field 0 is Off, 128 Tie). A drag
// up or down moves the field under the press by one per 2 pixels, alt-click
// steps it (and repeats every 200 ms), control-click resets it, the wheel
// steps it. Each change hands the whole new text to the listener (a command
// control: it reads getText).
class CStepSeqQx : public CControlQx {
public:
    static constexpr int StepTextLength = 258;
    static constexpr int MaxStep = 127;

    // How the grid lays out and shows the steps.
    struct Shape {
        int columns = 8;
        int rows = 2;
        int margin = 2; // pixels left of each cell's marker
        int markerFrames = 2; // current step, other steps
        bool showFirst = false; // the step's value
        bool showSecond = true; // the velocity, or the transposition
        bool columnOrder = false; // steps run down the columns rather than along the rows
        bool transpose = false; // the second field is a transposition around 60
    };

    CStepSeqQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
        VSTGUI::CBitmap* grid, VSTGUI::CBitmap* marker, VSTGUI::CColor colour, const Shape& shape);
    ~CStepSeqQx() override;

    // Colour of the steps inside the length, and half of it for the others.
    void setDrawColor(VSTGUI::CColor color) override;
    // Takes only a step text of exactly 258 characters.
    void setText(int editIdx, const Qua::String_c& newText) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;

    // A field of one step := value (clamped), handed to the listener as a
    // new step text. Nothing before a whole step text is known.
    virtual void report(int step, int value, bool editFirst, bool editSecond);

    const std::string& getStepText() const { return shownStepText; }
    const VSTGUI::CColor& getDimColor() const { return dimColour; }
    // The step and field under a point of the grid.
    void locate(const VSTGUI::CPoint& where, int& step, bool& editFirst, int& row) const;
    // A field of the shown step text; 0 before one is known.
    int fieldOf(int step, bool second) const;

private:
    int stepOf(int column, int row) const;

    int columns;
    int rows;
    int cellWidth;
    int cellHeight;
    int fieldWidth;
    int margin;
    int markerWidth = 0;
    int markerHeight = 0;
    bool showFirst;
    bool showSecond;
    bool transpose;
    bool hasMarker = false;
    bool columnOrder;
    std::string shownStepText;
    std::string reportText;
    VSTGUI::CBitmap* marker = nullptr;
    VSTGUI::CColor colour;
    VSTGUI::CColor dimColour;
    int pressedStep = -1;
    bool editFirst = false;
    bool editSecond = false;
    int valueAtPress = 0;
    int centre = 0;
    int lastReported = 0;
    bool pressing = false;
    VSTGUI::CPoint stepPoint;
    VSTGUI::CVSTGUITimer* stepTimer = nullptr;
};

// The file button: a click runs the file chooser and hands the chosen path
// to the listener (a command control); alt-shift-click sends its
// alternative command to the plug-in instead. Pressed look: the second of
// two stacked frames.
class CFileDialog4Qx : public CControlQx {
public:
    static constexpr int ResetMilliseconds = 375;

    CFileDialog4Qx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
        VSTGUI::CBitmap* bitmap);
    ~CFileDialog4Qx() override;

    // The chooser, for the editor's factory to configure.
    FileDialog_c* getFileDialog() const { return dialog.get(); }
    // Puts another chooser in (owned from now on); null keeps the one held.
    void setFileDialog(std::unique_ptr<FileDialog_c> chooser);
    // command -1: none.
    void setAlt(int command, int a, int b);

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;

    bool isPressed() const { return pressed; }

private:
    std::unique_ptr<FileDialog_c> dialog;
    ControlHost_i* host;
    VSTGUI::CBitmap* bitmap = nullptr;
    VSTGUI::CVSTGUITimer* resetTimer = nullptr;
    int altCommand = -1;
    int altA = 0;
    int altB = 0;
    bool pressed = false;
};

// The waveform view: a table of floats drawn as one vertical stroke per
// pixel column between the column's smallest and largest sample, over a
// background picture; normalised to the table's peak unless told not to.
class CWaveDisplay_c : public CControlQx {
public:
    // table: where the plug-in keeps its pointer to the table (not owned).
    CWaveDisplay_c(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag,
        VSTGUI::CBitmap* background, const float* const* table, int length, VSTGUI::CColor colour);
    ~CWaveDisplay_c() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    // Every refresh draws the table again.
    void setValue(float value) override;
    void setValue(int editIdx, float value) override;
    void drawSample(VSTGUI::CDrawContext* context);

    void setNormalise(bool state) { normalise = state; }

private:
    VSTGUI::CColor colour;
    const float* const* table;
    int length;
    VSTGUI::CBitmap* background = nullptr;
    std::vector<float> maxima;
    std::vector<float> minima;
    bool normalise = true;
};

// A touch area: a click sends a GUI command to the plug-in when its pressed
// look is drawn; with repeat, holding it sends the command again after
// 600 ms, then ever faster down to every 200 ms.
class CTouchAreaQx : public CControlQx {
public:
    static constexpr int ResetMilliseconds = 375;
    static constexpr int FirstRepeat = 600;
    static constexpr int RepeatStep = 40;
    static constexpr int FastestRepeat = 200;

    CTouchAreaQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
        int command, int a, int b, bool repeat, VSTGUI::CBitmap* bitmap, int frameCount);
    ~CTouchAreaQx() override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;

    bool isPressed() const { return pressed; }
    int getRepeatPeriod() const { return period; }

private:
    void send();

    ControlHost_i* host;
    VSTGUI::CBitmap* bitmap = nullptr;
    int command;
    int argA;
    int argB;
    bool repeat;
    VSTGUI::CVSTGUITimer* resetTimer = nullptr;
    VSTGUI::CVSTGUITimer* repeatTimer = nullptr;
    bool pressed = false;
    bool pendingSend = false;
    int pressedFrame = 0;
    int frameCount;
    int period = FirstRepeat;
};
