// The step grid, the file button, the waveform view and the touch area in a
// frame: what they hand the editor or the plug-in, and what they draw.
#include "ControlKit.h"

#include "editor/CommandControls.h"
#include "foundation/Path.h"

#include <cmath>

using namespace kit;

namespace command_controls_test {

constexpr int Param = 21;

// The editor's side of a command control: it takes the control's text as
// the string parameter's new value and shows it again on the control, as
// the plug-in object's refresh does.
class CommandEditor : public CControlListenerQx {
public:
    std::vector<std::string> texts;
    Log reports;
    bool refresh = true;

    void valueChanged(CControl* control) override
    {
        auto* qx = static_cast<CControlQx*>(control);
        texts.push_back(qx->getText());
        reports.push_back("text");
        if (refresh)
            qx->setText(qx->getEditIdx(0), qx->getText());
    }
    void touched(CControl*, bool) override { reports.push_back("touched"); }
    void untouched(CControl*) override { reports.push_back("untouched"); }
};

// current step, length, then per step value + 1 and second field + 1.
std::string stepText(int current, int length, int value, int second)
{
    std::string text(CStepSeqQx::StepTextLength, '\0');
    text[0] = char(current + 1);
    text[1] = char(length + 1);
    for (int step = 0; step < 128; ++step) {
        text[size_t(2 + 2 * step)] = char(value + 1);
        text[size_t(3 + 2 * step)] = char(second + 1);
    }
    return text;
}

int field(const std::string& text, int step, bool second)
{
    return int(static_cast<unsigned char>(text[size_t(2 + 2 * step + (second ? 1 : 0))])) - 1;
}

// ---- Step grids ----

// 8 columns and 2 rows of 40 x 20 at (0, 100): the effect's grid, with a
// marker of 6 x 20 (two frames) and the second field in transpose mode.
class StepGrid : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        make(true, false, true, false);
    }
    void make(bool transpose, bool showFirst, bool showSecond, bool columnOrder)
    {
        if (grid != nullptr)
            frame->removeView(grid);
        CBitmap* pattern = film(320, 40, 1);
        CBitmap* marker = film(6, 20, 2);
        grid = new CStepSeqQx(CRect(0, 100, 320, 140), &commands, Param, &host, pattern, marker, kWhiteCColor,
            { .columns = 8,
                .rows = 2,
                .margin = 2,
                .markerFrames = 2,
                .showFirst = showFirst,
                .showSecond = showSecond,
                .columnOrder = columnOrder,
                .transpose = transpose });
        pattern->forget();
        marker->forget();
        frame->addView(grid);
        grid->setText(Param, stepText(3, 8, 64, 60));
    }
    void TearDown() override
    {
        grid = nullptr;
        ControlsFixture::TearDown();
    }
    // The step's field in the last text handed out.
    int last(int step, bool second = true) const { return field(commands.texts.back(), step, second); }

    CommandEditor commands;
    CStepSeqQx* grid = nullptr;
};

struct GridDragCase {
    const char* name;
    bool transpose;
    int start; // second field of every step
    long buttons;
    int toY; // the press is at (125, 110): step 3, centre line y = 110
    int written;
};

TEST_F(StepGrid, DragMovesTheFieldTwoPixelsPerUnitWithinItsRange)
{
    const std::vector<GridDragCase> cases = {
        { "up by 10", true, 60, kLButton, 90, 70 },
        { "down by 5", true, 60, kLButton, 120, 55 },
        { "transpose stops at 108", true, 60, kLButton, -1000, 108 },
        { "transpose stops at 12", true, 60, kLButton, 1000, 12 },
        { "control-click resets to 60", true, 90, kLButton | kControl, 110, 60 },
        { "without transpose up to Tie", false, 100, kLButton, -1000, 128 },
        { "without transpose down to Off", false, 100, kLButton, 1000, 0 },
        { "without transpose control-click gives 100", false, 10, kLButton | kControl, 110, 100 },
    };
    for (const GridDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        commands = {};
        make(c.transpose, false, true, false);
        grid->setText(Param, stepText(3, 8, 64, c.start));
        down(125, 110, c.buttons);
        drag(125, c.toY, c.buttons);
        up();
        ASSERT_FALSE(commands.texts.empty());
        EXPECT_EQ(last(3), c.written);
        EXPECT_EQ(last(3, false), 64);
        EXPECT_EQ(last(2), c.start); // the neighbours keep theirs
        EXPECT_EQ(last(4), c.start);
        // A command control: no automation gesture of the frame.
        EXPECT_TRUE(gestures().empty());
        EXPECT_EQ(std::count(commands.reports.begin(), commands.reports.end(), "touched"), 0);
    }
}

TEST_F(StepGrid, DrawsTheTransposeOfEachStepInItsColourAndTheMarkerOnTheCurrentStep)
{
    grid->setText(Param, stepText(3, 8, 64, 70));
    render();
    // Cells 40 wide: margin 2, the 6-pixel marker, then the field box of 27.
    for (int step : { 0, 7 }) {
        const int x = (step % 8) * 40 + 2 + 6;
        EXPECT_TRUE(
            showsText(CRect(x, 100 + 20 * (step / 8), x + 27, 120 + 20 * (step / 8)), "10", kWhiteCColor))
            << step;
    }
    // Steps from the length on are dim.
    EXPECT_TRUE(showsText(CRect(8, 120, 35, 140), "10", grid->getDimColor()));
    EXPECT_EQ(grid->getDimColor(), (CColor { 127, 127, 127, 255 }));
    // The marker of the current step only (frame 0); the other cells none.
    EXPECT_EQ(count(CRect(122, 100, 128, 120), Colours[0]), 6 * 20);
    EXPECT_EQ(count(CRect(0, 100, 320, 140), Colours[0]), 6 * 20);
    EXPECT_EQ(count(CRect(0, 100, 320, 140), Colours[1]), 0);
}

TEST_F(StepGrid, BothFieldsAndColumnOrder)
{
    make(false, true, true, true);
    grid->setText(Param, stepText(0, 16, 64, 0));
    // Column order: column 1, row 1 is step 3. Field width (40 - 5 - 2 - 6) / 2 = 13;
    // the first field is left of (40 - 6) / 2 + 6 = 23 pixels into the cell.
    down(40 + 10, 130, kLButton | kControl);
    EXPECT_EQ(last(3, false), 60);
    down(40 + 30, 130, kLButton | kControl);
    EXPECT_EQ(last(3, true), 100);
    grid->setText(Param, stepText(5, 16, 64, 128));
    render();
    // Every cell shows the marker (frame 0 on the current step, 1 elsewhere).
    EXPECT_EQ(count(CRect(0, 100, 320, 140), Colours[0]), 6 * 20);
    EXPECT_EQ(count(CRect(0, 100, 320, 140), Colours[1]), 15 * 6 * 20);
    const int x = 40 + 2 + 6 + 13; // the second field of column 1
    EXPECT_TRUE(showsText(CRect(x, 120, x + 13, 140), "Tie", kWhiteCColor));
}

TEST_F(StepGrid, AltClickStepsAndRepeatsTowardsTheMouse)
{
    down(125, 105, kLButton | kAlt); // above the centre line: up
    EXPECT_EQ(last(3), 61);
    advance(CControlQx::RepeatMilliseconds);
    advance(CControlQx::RepeatMilliseconds);
    EXPECT_EQ(last(3), 63);
    drag(125, 118, kLButton | kAlt); // below: down from now on
    advance(CControlQx::RepeatMilliseconds);
    EXPECT_EQ(last(3), 62);
    up();
    advance(10 * CControlQx::RepeatMilliseconds);
    EXPECT_EQ(commands.texts.size(), 4u);
    EXPECT_EQ(commands.reports.back(), "untouched");
}

TEST_F(StepGrid, WheelStepsTheFieldUnderTheMouse)
{
    EXPECT_TRUE(wheel(45, 125, 1.0f)); // column 1, row 1: step 9
    EXPECT_EQ(last(9), 61);
    EXPECT_TRUE(wheel(45, 125, -1.0f));
    EXPECT_TRUE(wheel(45, 125, -1.0f));
    EXPECT_EQ(last(9), 59);
}

TEST_F(StepGrid, StepTextOfAnotherLengthIsRefusedAndNothingIsReported)
{
    restart();
    commands = {};
    make(true, false, true, false);
    for (size_t length : { size_t(0), size_t(257), size_t(259), size_t(1000) }) {
        SCOPED_TRACE(length);
        std::string wrong = stepText(3, 8, 64, 60);
        wrong.resize(length, '\x41');
        CStepSeqQx fresh(CRect(0, 100, 320, 140), &commands, Param, &host, nullptr, nullptr, kWhiteCColor,
            { .columns = 8, .rows = 2, .margin = 2, .markerFrames = 2, .showSecond = true, .transpose = true });
        fresh.setText(Param, wrong);
        EXPECT_TRUE(fresh.getStepText().empty());
        fresh.report(3, 70, false, true);
        grid->setText(Param, wrong);
        EXPECT_EQ(grid->getStepText(), stepText(3, 8, 64, 60));
    }
    EXPECT_TRUE(commands.texts.empty());
}

TEST_F(StepGrid, GridWithoutPictureDrawsNothingAndButtonsDraggedInEditNothing)
{
    frame->removeView(grid);
    grid = new CStepSeqQx(CRect(0, 100, 320, 140), &commands, Param, &host, nullptr, nullptr, kWhiteCColor,
        { .columns = 8, .rows = 2, .margin = 2, .markerFrames = 2, .showSecond = true, .transpose = true });
    frame->addView(grid);
    grid->setText(Param, stepText(3, 8, 64, 60));
    render();
    EXPECT_EQ(count(CRect(0, 0, 320, 200), kBlackCColor), 320 * 200);
    drag(125, 110, kLButton); // a button held from outside the grid
    EXPECT_TRUE(commands.texts.empty());
}

// ---- File buttons ----

// Answers as a user in the chooser would, and looks at the frame while
// the chooser is open.
class AnsweringChooser : public FileDialog_c {
public:
    AnsweringChooser(std::string answer, std::function<void()> whileOpen)
        : FileDialog_c(nullptr)
        , answer(std::move(answer))
        , whileOpen(std::move(whileOpen))
    {
    }
    Tool::Disk::Path_c run() override
    {
        ++runs;
        whileOpen();
        return Tool::Disk::Path_c(answer);
    }
    std::string answer;
    std::function<void()> whileOpen;
    int runs = 0;
};

class FileButton : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        CBitmap* looks = film(20, 20, 2);
        button = new CFileDialog4Qx(CRect(10, 10, 30, 30), &commands, Param, &host, looks);
        looks->forget();
        frame->addView(button);
    }
    AnsweringChooser* chooser(const std::string& answer)
    {
        auto made = std::make_unique<AnsweringChooser>(answer, [this] {
            render();
            seenWhileOpen = pixel(20, 20);
        });
        AnsweringChooser* held = made.get();
        button->setFileDialog(std::move(made));
        return held;
    }

    CommandEditor commands;
    CFileDialog4Qx* button = nullptr;
    CColor seenWhileOpen;
};

TEST_F(FileButton, ChosenPathGoesToTheEditorAndCancelSendsNothing)
{
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        // The chosen file reaches the editor as a path, in the platform's form.
        { "a choice", "/presets/Pads/Warm.fxp", { Tool::Disk::Path_c("/presets/Pads/Warm.fxp") } },
        { "cancelled", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands = {};
        AnsweringChooser* open = chooser(c.answer);
        EXPECT_EQ(down(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(open->runs, 1);
        EXPECT_EQ(commands.texts, c.texts);
        EXPECT_EQ(seenWhileOpen, Colours[1]); // pressed while the chooser is open
        render();
        EXPECT_EQ(pixel(20, 20), Colours[0]);
        EXPECT_TRUE(gestures().empty());
        EXPECT_TRUE(host.commands.empty());
    }
}

TEST_F(FileButton, AlternativeCommandOnAltShiftClick)
{
    AnsweringChooser* open = chooser("/never");
    button->setAlt(13, 86, 0);
    down(20, 20, kLButton | kAlt); // alt alone opens the chooser
    EXPECT_EQ(open->runs, 1);
    commands = {};
    down(20, 20, kLButton | kAlt | kShift);
    EXPECT_EQ(open->runs, 1);
    EXPECT_EQ(host.commands, (Log { "run 13 86 0" }));
    EXPECT_TRUE(commands.texts.empty());
    idleFor(10);
    EXPECT_EQ(pixel(20, 20), Colours[1]);
    idleFor(CFileDialog4Qx::ResetMilliseconds - 20);
    EXPECT_TRUE(button->isPressed());
    idleFor(10);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(pixel(20, 20), Colours[0]);

    button->setAlt(-1, 0, 0); // no alternative: the chooser again
    down(20, 20, kLButton | kAlt | kShift);
    EXPECT_EQ(open->runs, 2);
}

// ---- Waveform views ----

class WaveView : public ControlsFixture {
protected:
    // 104 x 44 at (10, 10): strokes from x = 12, the middle line at y = 32,
    // 20 pixels each way.
    CWaveDisplay_c* view(int length, bool normalise = true)
    {
        auto* made
            = new CWaveDisplay_c(CRect(10, 10, 114, 54), nullptr, 0, nullptr, &data, length, Colours[7]);
        made->setNormalise(normalise);
        frame->addView(made);
        return made;
    }
    // Columns of the frame with any pixel of the stroke colour.
    std::vector<int> strokeColumns() const
    {
        std::vector<int> columns;
        for (int x = 0; x < 320; ++x)
            if (count(CRect(x, 0, x + 1, 200), Colours[7]) > 0)
                columns.push_back(x);
        return columns;
    }
    int topOf(int x) const
    {
        for (int y = 0; y < 200; ++y)
            if (pixel(x, y) == Colours[7])
                return y;
        return -1;
    }

    std::vector<float> table;
    float* data = nullptr;
};

TEST_F(WaveView, OneStrokePerColumnOverTheTable)
{
    table.resize(1024);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 0.5f * std::sin(float(i) * 2.0f * 3.14159265f / 1024.0f);
    data = table.data();
    view(1024);
    render();
    const std::vector<int> columns = strokeColumns();
    ASSERT_EQ(columns.size(), 99u);
    EXPECT_EQ(columns.front(), 12);
    EXPECT_EQ(columns.back(), 110);
    // Normalised: the peak of 0.5 reaches the full height, 2 pixels inside.
    int highest = 200;
    int lowest = 0;
    for (int x : columns) {
        highest = std::min(highest, topOf(x));
        for (int y = 0; y < 200; ++y)
            if (pixel(x, y) == Colours[7])
                lowest = std::max(lowest, y);
    }
    EXPECT_EQ(highest, 12);
    EXPECT_EQ(lowest, 52);
}

TEST_F(WaveView, WithoutNormaliseTheTableKeepsItsSize)
{
    table.assign(200, 0.5f);
    data = table.data();
    view(200, false);
    render();
    // 0.5 x 0.9875 of 20 pixels above the middle: y = 32 - 9.875, rounded.
    for (int x : strokeColumns())
        EXPECT_EQ(topOf(x), 22) << x;
    EXPECT_EQ(strokeColumns().size(), 99u);
}

TEST_F(WaveView, WithoutTableOnlyTheBackgroundAndEveryRefreshRedraws)
{
    CWaveDisplay_c* none = view(1024);
    EXPECT_EQ(none->onMouseDown(*std::make_unique<CPoint>(20, 20), kLButton),
        kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    render();
    EXPECT_TRUE(strokeColumns().empty());
    table.assign(3, 1.0f);
    data = table.data();
    frame->removeView(none);
    view(0);
    render();
    EXPECT_TRUE(strokeColumns().empty());
    CWaveDisplay_c* one = view(1); // one column: nothing to draw
    render();
    EXPECT_TRUE(strokeColumns().empty());
    one->setDirty(false);
    one->setValue(0.0f);
    EXPECT_TRUE(one->isDirty());
    one->setDirty(false);
    one->setValue(0, 0.0f);
    EXPECT_TRUE(one->isDirty());
}

// ---- Touch areas ----

class TouchArea : public ControlsFixture {
protected:
    CTouchAreaQx* area(bool repeat, int frames = 0, CBitmap* picture = nullptr)
    {
        if (picture == nullptr)
            picture = film(20, 20, 2);
        auto* made = new CTouchAreaQx(
            CRect(10, 10, 30, 30), &commands, Param, &host, 5, 1, 2, repeat, picture, frames);
        picture->forget();
        frame->addView(made);
        return made;
    }
    // The clock times at which the command went out.
    std::vector<uint32_t> sent() const
    {
        std::vector<uint32_t> times;
        for (const std::string& entry : host.commands) {
            EXPECT_EQ(entry.rfind("hold 5 1 2 @", 0), 0u) << entry;
            times.push_back(uint32_t(std::stoul(entry.substr(entry.find('@') + 1))));
        }
        return times;
    }

    CommandEditor commands;
};

TEST_F(TouchArea, ClickSendsWhenThePressedLookIsDrawnAndTheLookEnds)
{
    area(false);
    EXPECT_EQ(down(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(host.commands.empty()); // not before the draw
    idleFor(10);
    EXPECT_EQ(sent(), (std::vector<uint32_t> { 1010 }));
    EXPECT_EQ(pixel(20, 20), Colours[1]);
    idleFor(CTouchAreaQx::ResetMilliseconds - 20);
    EXPECT_EQ(pixel(20, 20), Colours[1]);
    idleFor(10);
    EXPECT_EQ(pixel(20, 20), Colours[0]);
    idleFor(1000);
    EXPECT_EQ(host.commands.size(), 1u);
    EXPECT_TRUE(gestures().empty());
    EXPECT_FALSE(wheel(20, 20, 1.0f));
}

TEST_F(TouchArea, HeldWithRepeatSendsFasterAndFaster)
{
    area(true);
    EXPECT_EQ(down(20, 20), kMouseEventHandled);
    idleFor(3000);
    // At once, after 600 ms, then 560, 520, 480, 440, 400 ms.
    EXPECT_EQ(sent(), (std::vector<uint32_t> { 1010, 1600, 2160, 2680, 3160, 3600, 4000 }));
    EXPECT_EQ(pixel(20, 20), Colours[1]);
    idleFor(4000);
    // Down to every 200 ms from the eleventh tick on.
    const std::vector<uint32_t> times = sent();
    ASSERT_GE(times.size(), 12u);
    EXPECT_EQ(times[10] - times[9], 240u);
    EXPECT_EQ(times[11] - times[10], 200u);
    EXPECT_EQ(times.back() - times[times.size() - 2], 200u);
    EXPECT_EQ(drag(25, 25), kMouseEventHandled);
    const size_t before = host.commands.size();
    EXPECT_EQ(up(), kMouseEventHandled);
    EXPECT_EQ(commands.reports, (Log { "untouched" }));
    idleFor(2000);
    EXPECT_EQ(host.commands.size(), before);
    EXPECT_EQ(pixel(20, 20), Colours[0]);
}

TEST_F(TouchArea, FramesByValueAndPicturesThatDoNotFit)
{
    CTouchAreaQx* valued = area(false, 3, film(20, 20, 3));
    valued->setValue(1.0f);
    render();
    EXPECT_EQ(pixel(20, 20), Colours[2]);
    valued->setValue(0.5f);
    render();
    EXPECT_EQ(pixel(20, 20), Colours[1]);

    restart();
    area(false, 3, film(20, 20, 2)); // 3 frames do not divide 2
    render();
    EXPECT_EQ(count(CRect(0, 0, 320, 200), kBlackCColor), 320 * 200);
    restart();
    // A picture as tall as the control is read as its two frames (idle,
    // pressed) of half the height: pressed shows the lower half in the top
    // half of the control, and nothing is read below the picture.
    area(false, 0, film(20, 10, 2));
    down(20, 20);
    idleFor(10);
    EXPECT_EQ(count(CRect(10, 10, 30, 20), Colours[1]), 20 * 10);
    EXPECT_EQ(count(CRect(0, 0, 320, 200), kBlackCColor), 320 * 200 - 20 * 10);
    EXPECT_EQ(host.commands.size(), 1u); // the command goes out
}

} // namespace command_controls_test
