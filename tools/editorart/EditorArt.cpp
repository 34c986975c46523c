// Draws the editor's pictures at 100, 150 and 200 per cent and writes them
// as bmpNNNNN.png into the folder given, where the editor's bitmap loading
// finds them (id + 200 per resolution step): the two pages and every
// control picture of the effect's layout. The pages are drawn around the
// layout the editor builds its controls from (editor/VekLayout.h): a panel
// per section with its title, headings over groups, a dark field under
// every control that writes in the light colour and a light field under
// every one that writes in the dark colour, a groove under every slider and
// a label beside every control. Each size is drawn at its own size, its
// texts in a real typeface at pixel sizes of their own.
//
// Beside the pictures goes art.txt: the colour of each page's section
// lines, and for every text drawn the picture, the kind of text, the
// rectangle its pixels cover (one pixel around), its colour and its size,
// for the tests that measure the rendered pages.
#include "editor/VekLayout.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/GlyphFace.h"
#include "tools/editorart/Typeface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace VSTGUI;
namespace L = VekLayout;

namespace {

// ---- Colours ----

constexpr CColor SectionLine { 10, 12, 16, 255 };
constexpr CColor PanelDeep { 38, 44, 56, 255 };
constexpr CColor PanelRaised { 46, 52, 66, 255 };
// The options page in a tone of its own: a switch of pages shows.
constexpr CColor OptionsPanel { 34, 52, 50, 255 };
constexpr CColor OptionsPanelDeep { 28, 42, 41, 255 };
constexpr CColor LabelInk { 214, 218, 228, 255 };
constexpr CColor TitleInk { 240, 178, 92, 255 };
constexpr CColor HeadingInk { 150, 190, 230, 255 };
constexpr CColor DarkField { 9, 10, 13, 255 };
constexpr CColor DarkRim { 40, 44, 56, 255 };
constexpr CColor LightField { 232, 226, 208, 255 };
constexpr CColor LightRim { 176, 170, 152, 255 };
constexpr CColor CellLine { 30, 34, 44, 255 };
constexpr CColor Groove { 14, 16, 21, 255 };
constexpr CColor GrooveEdge { 78, 84, 100, 255 };
constexpr CColor Plate { 62, 68, 84, 255 };
constexpr CColor PlateRim { 110, 116, 134, 255 };
constexpr CColor Accent { 226, 150, 60, 255 };
constexpr CColor Light { 236, 234, 238, 255 };
constexpr CColor Dark { 16, 17, 22, 255 };
constexpr CColor Clear { 0, 0, 0, 0 };

// Pixel sizes of the texts at each resolution: labels, titles, headings
// and the buttons' words share one; the product's name on the main page's
// information area is larger.
constexpr int TextPixels[L::Resolutions] = { 8, 12, 16 };
constexpr int NamePixels[L::Resolutions] = { 13, 19, 26 };
// The face the controls write their values in: as high as the toolkit's
// built-in face at 100 per cent, and as much larger as the editor at each
// size.
constexpr int FacePixels[L::Resolutions] = { 9, 14, 18 };
// The tab of a step modulator's file menu, left of its grid's first cell.
constexpr int TabWidth = 10;

// ---- Drawing ----

CRect toRect(const L::Rect& r)
{
    return { r.left, r.top, r.right, r.bottom };
}

void fill(CDrawContext& context, const CRect& r, CColor c)
{
    context.setFillColor(c);
    context.fillRect(r);
}

void outline(CDrawContext& context, const CRect& r, CColor c)
{
    context.setFrameColor(c);
    context.setLineWidth(1);
    context.drawRect(r);
}

void clear(CDrawContext& context)
{
    for (int y = 0; y < context.getHeight(); ++y)
        for (int x = 0; x < context.getWidth(); ++x)
            context.setPixel(x, y, Clear);
}

CColor mix(CColor a, CColor b, float t)
{
    const auto m = [t](uint8_t x, uint8_t y) { return uint8_t(float(x) + (float(y) - float(x)) * t + 0.5f); };
    return { m(a.red, b.red), m(a.green, b.green), m(a.blue, b.blue), m(a.alpha, b.alpha) };
}

CRect grown(const CRect& r, int by)
{
    return { r.left - by, r.top - by, r.right + by, r.bottom + by };
}

// ---- The record of what was drawn ----

class Record {
public:
    void lines(int picture, CColor c)
    {
        std::ostringstream s;
        s << "lines\t" << picture << '\t' << colour(c);
        out.push_back(s.str());
    }
    void text(
        int picture, const char* kind, const CRect& box, CColor ink, int pixels, const std::string& text)
    {
        std::ostringstream s;
        s << "text\t" << picture << '\t' << kind << '\t' << box.left << ' ' << box.top << ' ' << box.right
          << ' ' << box.bottom << '\t' << colour(ink) << '\t' << pixels << '\t' << text;
        out.push_back(s.str());
    }
    bool write(const std::string& path) const
    {
        std::ofstream file(path);
        for (const std::string& line : out)
            file << line << '\n';
        return bool(file);
    }

private:
    static std::string colour(CColor c)
    {
        return std::to_string(c.red) + ' ' + std::to_string(c.green) + ' ' + std::to_string(c.blue);
    }
    std::vector<std::string> out;
};

struct Fonts {
    Typeface regular;
    Typeface bold;
};

// One line of text with its pen at (x, baseline), recorded with the
// rectangle of its pixels and one pixel around them.
CRect text(CDrawContext& context, Record& record, int picture, const char* kind, const Typeface& face,
    const std::string& words, int pixels, CPoint origin, CColor ink, bool turned = false)
{
    const CRect box = grown(face.draw(context, words, pixels, origin, ink, turned), 1);
    record.text(picture, kind, box, ink, pixels, words);
    return box;
}

// The pen position that centres a line's pixels on a point.
CPoint centredOn(const Typeface& face, const std::string& words, int pixels, CPoint centre)
{
    const Typeface::Extent e = face.measure(words, pixels);
    return { centre.x - (e.ink.left + e.ink.right) / 2, centre.y - (e.ink.top + e.ink.bottom) / 2 };
}

CPoint middle(const CRect& r)
{
    return { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
}

// ---- The pages ----

struct PageArt {
    CDrawContext& context;
    Record& record;
    const Fonts& fonts;
    L::Page page;
    int r;
    int id;

    int s(int v) const { return L::scale(v, r); }
    int px() const { return TextPixels[r]; }

    void draw()
    {
        fill(context, CRect(0, 0, context.getWidth(), context.getHeight()), SectionLine);
        record.lines(id, SectionLine);
        int n = 0;
        for (const L::Section& section : L::Sections) {
            if (section.page != page)
                continue;
            const bool raised = n++ % 2 == 0;
            const CColor panel = page == L::Page::Options ? (raised ? OptionsPanel : OptionsPanelDeep)
                : raised                                  ? PanelRaised
                                                          : PanelDeep;
            for (const L::Box& box : section.boxes)
                if (box.w > 0)
                    fill(context, toRect(L::boxAt(box, r)), panel);
        }
        for (const L::Placement& p : L::Controls)
            if (p.page == page)
                under(p);
        // The file menus' tabs lie over the grids' edges.
        for (const L::Placement& p : L::Controls)
            if (p.page == page && p.kind == L::Kind::FileMenu)
                fill(context, tabOf(p), Plate);
        for (const L::Section& section : L::Sections)
            if (section.page == page && section.title != nullptr) {
                const L::Box& first = section.boxes[0];
                title("title", section.title, first.x + 4, first.y + 1, TitleInk);
            }
        for (const L::Heading& heading : L::Headings)
            if (heading.page == page)
                title("heading", heading.text, heading.x, heading.y, HeadingInk);
        for (const L::Placement& p : L::Controls)
            if (p.page == page && p.label != nullptr)
                label(p);
    }

    // A title or heading with the top of its line at (x, y) of the layout.
    void title(const char* kind, const char* words, int x, int y, CColor ink)
    {
        const Typeface::Extent e = fonts.bold.measure(words, px());
        text(context, record, id, kind, fonts.bold, words, px(), CPoint(s(x), s(y) + e.ascent), ink);
    }

    // What the page shows under a control.
    void under(const L::Placement& p)
    {
        const CRect rect = toRect(L::rectAt(p, r));
        if (L::writesText(p.kind) && p.kind != L::Kind::StepGrid)
            return field(toRect(L::fieldAt(p, r)), p.ink == L::Ink::B);
        switch (p.kind) {
        case L::Kind::SliderV: {
            const int half = L::pictureHeight(*L::pictureSize(p.picture), r) / 2;
            const int cx = (rect.left + rect.right) / 2;
            groove(CRect(cx - s(2), rect.top + half - s(2), cx + s(2), rect.bottom - half + s(2)));
            break;
        }
        case L::Kind::SliderH: {
            const int half = L::pictureLength(L::pictureSize(p.picture)->width, r) / 2;
            const int cy = (rect.top + rect.bottom) / 2;
            groove(CRect(rect.left + half - s(2), cy - s(2), rect.right - half + s(2), cy + s(2)));
            break;
        }
        case L::Kind::StepGrid:
            stepField(rect);
            break;
        case L::Kind::Touch:
        case L::Kind::Info:
            if (p.label != nullptr && p.w < 200) {
                fill(context, grown(rect, -1), Plate);
                outline(context, grown(rect, -1), PlateRim);
            }
            break;
        default:
            break;
        }
    }

    // The part of a step modulator's file menu left of its grid's cells.
    CRect tabOf(const L::Placement& p) const
    {
        const CRect rect = toRect(L::rectAt(p, r));
        return { rect.left, rect.top, rect.left + s(TabWidth), rect.bottom };
    }

    void groove(const CRect& r)
    {
        fill(context, r, Groove);
        fill(context, CRect(r.right - 1, r.top, r.right, r.bottom), GrooveEdge);
    }

    void field(const CRect& rect, bool light)
    {
        fill(context, rect, light ? LightField : DarkField);
        outline(context, rect, light ? LightRim : DarkRim);
    }

    // The grid the step grid's digits stand in: its cells as the grid
    // control divides them.
    void stepField(const CRect& rect)
    {
        fill(context, rect, DarkField);
        const int cellWidth = rect.width() / L::StepColumns;
        const int cellHeight = rect.height() / L::StepRows;
        const int left = rect.left + s(L::StepMargin);
        for (int c = 1; c < L::StepColumns; ++c)
            fill(context,
                CRect(left + c * cellWidth - s(2), rect.top, left + c * cellWidth - s(2) + 1, rect.bottom),
                CellLine);
        // Under the last row of each row of cells: a cell's marker covers
        // the top of the cell.
        for (int row = 1; row < L::StepRows; ++row)
            fill(context,
                CRect(rect.left, rect.top + row * cellHeight - 1, rect.right, rect.top + row * cellHeight),
                CellLine);
        outline(context, rect, DarkRim);
    }

    void label(const L::Placement& p)
    {
        // Beside the field of a control that has one.
        const CRect rect = toRect(L::fieldAt(p, r));
        const std::string words = p.label;
        const Typeface& face
            = p.labelAt == L::LabelAt::Tab || p.kind == L::Kind::Info ? fonts.bold : fonts.regular;
        const Typeface::Extent e = face.measure(words, px());
        const int gap = s(1 + p.labelShift);
        const int side = s(2 + p.labelShift);
        const int cx = (rect.left + rect.right) / 2 - e.advance / 2;
        // A label beside a control stands on the line of the control's
        // text: its capitals centred on the control, whatever falls below
        // the baseline.
        const Typeface::Extent capital = face.measure("H", px());
        const int cy = (rect.top + rect.bottom) / 2 - (capital.ink.top + capital.ink.bottom) / 2;
        switch (p.labelAt) {
        case L::LabelAt::Below:
            text(context, record, id, "label", face, words, px(), CPoint(cx, rect.bottom + gap + e.ascent),
                LabelInk);
            break;
        case L::LabelAt::BelowStart:
            text(context, record, id, "label", face, words, px(),
                CPoint(rect.left + s(2), rect.bottom + gap + e.ascent), LabelInk);
            break;
        case L::LabelAt::Above:
            text(context, record, id, "label", face, words, px(), CPoint(cx, rect.top - gap - e.descent),
                LabelInk);
            break;
        case L::LabelAt::AboveStart:
            text(context, record, id, "label", face, words, px(),
                CPoint(rect.left + s(2), rect.top - gap - e.descent), LabelInk);
            break;
        case L::LabelAt::Left:
            text(context, record, id, "label", face, words, px(), CPoint(rect.left - side - e.advance, cy),
                LabelInk);
            break;
        case L::LabelAt::Right:
            text(context, record, id, "label", face, words, px(), CPoint(rect.right + side, cy), LabelInk);
            break;
        case L::LabelAt::Face:
            face_(p, rect);
            break;
        case L::LabelAt::Tab: {
            const CPoint c = middle(tabOf(p));
            const CPoint origin(c.x - (e.ink.top + e.ink.bottom) / 2, c.y + (e.ink.left + e.ink.right) / 2);
            text(context, record, id, "tab", face, words, px(), origin, LabelInk, true);
            break;
        }
        case L::LabelAt::None:
            break;
        }
    }

    // The face of a control that draws nothing itself: the main page's
    // information area shows the product's name over a hint that it opens
    // the options.
    void face_(const L::Placement& p, const CRect& rect)
    {
        const std::string words = p.label;
        if (p.entry == VekEntry::MainInformation) {
            const int h = rect.height();
            const CPoint name = centredOn(
                fonts.bold, words, NamePixels[r], CPoint((rect.left + rect.right) / 2, rect.top + h * 2 / 5));
            text(context, record, id, "name", fonts.bold, words, NamePixels[r], name, TitleInk);
            const CPoint hint = centredOn(
                fonts.regular, "options", px(), CPoint((rect.left + rect.right) / 2, rect.top + h * 4 / 5));
            text(context, record, id, "face", fonts.regular, "options", px(), hint, LabelInk);
            return;
        }
        const Typeface& face = p.kind == L::Kind::Info && p.w < 200 ? fonts.bold : fonts.regular;
        text(context, record, id, "face", face, words, px(), centredOn(face, words, px(), middle(rect)),
            LabelInk);
    }
};

// ---- The control pictures ----

struct PictureArt {
    CDrawContext& context;
    Record& record;
    const Fonts& fonts;
    int r;
    int id;

    int w() const { return context.getWidth(); }
    int h() const { return context.getHeight(); }
    int px() const { return TextPixels[r]; }

    // A knob frame in the square at (0, top) of side s: a disc with a rim
    // and a pointer turned by t (0..1) over 270 degrees.
    void knobFrame(int top, int s, float t, CColor pointer)
    {
        const float c = float(s - 1) / 2.0f;
        const float radius = float(s) / 2.0f - 0.5f;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                const float d = std::hypot(float(x) - c, float(y) - c);
                if (d <= radius - 1.0f)
                    context.setPixel(x, top + y, mix(CColor { 70, 76, 90, 255 }, Dark, d / radius));
                else if (d <= radius)
                    context.setPixel(x, top + y, Light);
            }
        const float angle = (-135.0f + 270.0f * t) * 3.14159265f / 180.0f;
        context.setFrameColor(pointer);
        context.setLineWidth(std::max(1, s / 12));
        context.moveTo(CPoint(int(c + 0.5f), top + int(c + 0.5f)));
        context.lineTo(CPoint(int(c + std::sin(angle) * (radius - 2.0f) + 0.5f),
            top + int(c - std::cos(angle) * (radius - 2.0f) + 0.5f)));
    }

    // Frames lie at the picture's height over the count (rounded down), as
    // the editor reads them; spare rows at the end stay clear.
    void knobStrip(int frames, CColor pointer)
    {
        clear(context);
        const int slot = h() / frames;
        const int s = std::min(w(), slot);
        for (int i = 0; i < frames; ++i)
            knobFrame(i * slot, s, frames > 1 ? float(i) / float(frames - 1) : 0.0f, pointer);
    }

    // A word on a plate, centred in the frame at top of height fh.
    void plate(int top, int fh, const std::string& words, CColor face, CColor rim, CColor ink)
    {
        const CRect r(0, top, w(), top + fh);
        fill(context, r, face);
        outline(context, r, rim);
        text(context, record, id, "button", fonts.bold, words, px(),
            centredOn(fonts.bold, words, px(), middle(r)), ink);
    }

    // A button: frame 0 idle, frame 1 pressed or lit.
    void buttonPair(const std::string& words, CColor lit, CColor litInk)
    {
        const int fh = h() / 2;
        plate(0, fh, words, Plate, PlateRim, Light);
        plate(fh, fh, words, lit, Light, litInk);
    }

    // The three states of "Pitch Mode", each with its word and a row of
    // dots that shows which of the three it is.
    void modeButton()
    {
        const char* words[3] = { "LOCK", "FILL", "BLEND" };
        const int fh = h() / 3;
        const int dot = std::max(2, fh / 10);
        for (int i = 0; i < 3; ++i) {
            const int top = i * fh;
            fill(context, CRect(0, top, w(), top + fh), Plate);
            outline(context, CRect(0, top, w(), top + fh), PlateRim);
            const CPoint centre(w() / 2, top + fh * 2 / 5);
            text(context, record, id, "button", fonts.bold, words[i], px(),
                centredOn(fonts.bold, words[i], px(), centre), Light);
            for (int k = 0; k < 3; ++k) {
                const int x = w() / 2 + (k - 1) * dot * 3 - dot / 2;
                const int y = top + fh - dot * 2 - 1;
                fill(context, CRect(x, y, x + dot, y + dot), k == i ? Accent : PlateRim);
            }
        }
    }

    void lampPair(CColor on)
    {
        const int fh = h() / 2;
        fill(context, CRect(0, 0, w(), fh), CColor { 50, 40, 30, 255 });
        fill(context, CRect(0, fh, w(), 2 * fh), on);
    }

    // The vertical slider's handle: a grip narrower than the picture, so
    // that neighbouring sliders 34 pixels apart do not touch.
    void handleV()
    {
        clear(context);
        const CRect grip(w() * 5 / 19, h() / 4, w() - w() * 5 / 19, h() - h() / 4);
        fill(context, grip, CColor { 196, 198, 206, 255 });
        fill(context, CRect(grip.left, h() / 2, grip.right, h() / 2 + std::max(1, h() / 12)), Accent);
    }

    void handleH()
    {
        clear(context);
        const CRect grip(w() / 4, h() * 5 / 19, w() - w() / 4, h() - h() * 5 / 19);
        fill(context, grip, CColor { 196, 198, 206, 255 });
        fill(context, CRect(w() / 2, grip.top, w() / 2 + std::max(1, w() / 12), grip.bottom), Accent);
    }

    // A wheel of many frames: ridges that move down the wheel with the
    // value, and the value as a lit band at the side.
    void wheelStrip(int frames)
    {
        const int fh = h() / frames;
        const int edge = std::max(1, w() / 10);
        for (int i = 0; i < frames; ++i) {
            const int top = i * fh;
            fill(context, CRect(0, top, w(), top + fh), Dark);
            const int shift = i * 12 * fh / 88 / frames;
            const int ridge = std::max(2, fh / 44);
            for (int y = 2; y < fh - 2; ++y) {
                const bool onRidge = (y + shift) % (3 * ridge) < ridge;
                const float curve = std::sin(3.14159265f * float(y) / float(fh));
                const CColor body = mix(Dark, CColor { 150, 154, 166, 255 }, curve);
                fill(context, CRect(edge, top + y, w() - edge, top + y + 1),
                    onRidge ? mix(body, Light, 0.4f) : body);
            }
            const int level = (fh - 4) * i / (frames - 1);
            fill(context, CRect(w() - edge, top + fh - 2 - level, w() - 1, top + fh - 2), Accent);
        }
    }

    void meter(bool on)
    {
        const CColor lit[4]
            = { { 70, 200, 90, 255 }, { 120, 220, 80, 255 }, { 230, 200, 60, 255 }, { 230, 70, 50, 255 } };
        fill(context, CRect(0, 0, w(), h()), Dark);
        const int gap = std::max(1, h() / 6);
        for (int i = 0; i < 4; ++i) {
            const CRect led(i * w() / 4 + gap, gap, (i + 1) * w() / 4 - gap, h() - gap);
            fill(context, led, on ? lit[i] : mix(lit[i], Dark, 0.8f));
        }
    }

    // The step grid's marker at the current step: a small arrow in the
    // cell's upper left corner, clear of the digits, on the grid's field
    // (the grid draws it as it is).
    void stepMarker()
    {
        fill(context, CRect(0, 0, w(), h()), DarkField);
        const int fh = h() / 2;
        const int size = std::max(3, fh / 4);
        for (int frame = 0; frame < 2; ++frame) {
            const CColor c = frame == 0 ? Accent : CellLine;
            for (int y = 0; y < size; ++y) {
                const int reach = y < (size + 1) / 2 ? y : size - 1 - y;
                fill(context,
                    CRect(size / 2, frame * fh + size / 2 + y, size / 2 + reach + 1,
                        frame * fh + size / 2 + y + 1),
                    c);
            }
        }
    }

    // The wave display's screen, with the arrows of the wave buttons that
    // lie on it where the layout puts them.
    void waveScreen()
    {
        fill(context, CRect(0, 0, w(), h()), CColor { 12, 26, 22, 255 });
        context.setFrameColor(CColor { 30, 60, 50, 255 });
        context.setLineWidth(1);
        for (int x = w() / 8; x < w(); x += w() / 8) {
            context.moveTo(CPoint(x, 0));
            context.lineTo(CPoint(x, h() - 1));
        }
        context.moveTo(CPoint(0, h() / 2));
        context.lineTo(CPoint(w() - 1, h() / 2));
        outline(context, CRect(0, 0, w(), h()), Light);
        const L::Rect screen = [] {
            for (const L::Placement& p : L::Controls)
                if (p.kind == L::Kind::WaveDisplay)
                    return L::rectAt(p, 0);
            return L::Rect {};
        }();
        for (const L::Placement& p : L::Controls) {
            if (p.entry != VekEntry::PreviousWave && p.entry != VekEntry::NextWave)
                continue;
            const L::Rect at = L::rectAt(p, r);
            const int left = at.left - L::scale(screen.left, r);
            const int top = at.top - L::scale(screen.top, r);
            const CRect button(left, top, left + (at.right - at.left), top + (at.bottom - at.top));
            fill(context, grown(button, -1), Plate);
            const std::string arrow = p.entry == VekEntry::PreviousWave ? "\u25C0" : "\u25B6";
            text(context, record, id, "face", fonts.regular, arrow, px(),
                centredOn(fonts.regular, arrow, px(), middle(button)), Light);
        }
    }
};

void drawPicture(PictureArt& art)
{
    switch (art.id % L::ResolutionStep) {
    case L::PicKnob:
        return art.knobStrip(L::pictureSize(L::PicKnob)->frames, Accent);
    case L::PicLfoKnob:
        return art.knobStrip(L::pictureSize(L::PicLfoKnob)->frames, CColor { 120, 200, 240, 255 });
    case L::PicWidthKnob:
        return art.knobStrip(L::pictureSize(L::PicWidthKnob)->frames, Light);
    case L::PicPitchMode:
        return art.modeButton();
    case L::PicSliderV:
        return art.handleV();
    case L::PicLampSmall:
        return art.lampPair(CColor { 120, 220, 255, 255 });
    case L::PicWheel:
        return art.wheelStrip(L::pictureSize(L::PicWheel)->frames);
    case L::PicSliderReplace:
    case L::PicSliderCutLow:
    case L::PicSliderCutHigh:
        return art.handleH();
    case L::PicMeterOn:
        return art.meter(true);
    case L::PicMeterOff:
        return art.meter(false);
    case L::PicStepMarker:
        return art.stepMarker();
    case L::PicLearnMenu:
        return art.buttonPair("LEARN", CColor { 176, 40, 32, 255 }, Light);
    case L::PicLamp:
        return art.lampPair(CColor { 255, 190, 60, 255 });
    case L::PicImport:
        return art.buttonPair("LOAD", Accent, Dark);
    case L::PicExport:
        return art.buttonPair("SAVE", Accent, Dark);
    case L::PicSnapshot:
        return art.buttonPair("SNAP", Accent, Dark);
    case L::PicWave:
        return art.waveScreen();
    default:
        return;
    }
}

// The controls' face at one size as a sheet the toolkit reads
// (GlyphFace): each printable character's glyph in a cell of its own, its
// advance and the face's measures above it.
void faceSheet(CDrawContext& context, const Typeface& face, int pixels, int cell)
{
    clear(context);
    const int above = face.ascent(pixels);
    const CColor on { 255, 255, 255, 255 };
    const auto run = [&](int left, int row, int length) {
        for (int x = 0; x < length && x < cell; ++x)
            context.setPixel(left + x, row, on);
    };
    int capital = 0;
    face.eachPixel(U'H', pixels, [&](int, int y) { capital = std::max(capital, -y); });
    run(0, 1, above);
    run(0, 2, capital);
    for (int c = 0; c < GlyphFace::Count; ++c) {
        const int left = c * cell;
        const int advance = face.eachPixel(GlyphFace::First + char32_t(c), pixels, [&](int x, int y) {
            const int u = GlyphFace::PenColumn + x;
            const int v = GlyphFace::HeaderRows + above + y;
            if (u >= 0 && u < cell && v >= GlyphFace::HeaderRows && v < context.getHeight())
                context.setPixel(left + u, v, on);
        });
        run(left, 0, advance);
    }
}

bool save(CDrawContext& context, const std::string& folder, int id)
{
    const std::string path = folder + "/" + CBitmap::resourceFileName(id);
    if (context.savePNG(path))
        return true;
    std::fprintf(stderr, "EditorArt: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: EditorArt <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Fonts fonts { Typeface(MIRANDEL_ART_FONT), Typeface(MIRANDEL_ART_BOLD_FONT) };
    if (!fonts.regular.isLoaded() || !fonts.bold.isLoaded())
        return 1;
    Record record;
    for (const L::PictureSize& picture : L::Pictures) {
        for (int r = 0; r < L::Resolutions; ++r) {
            const int id = picture.id + L::ResolutionStep * r;
            CDrawContext context(L::pictureLength(picture.width, r), L::pictureHeight(picture, r));
            if (picture.id == L::PicMainPage || picture.id == L::PicOptionsPage) {
                PageArt page { context, record, fonts,
                    picture.id == L::PicMainPage ? L::Page::Main : L::Page::Options, r, id };
                page.draw();
            } else {
                PictureArt art { context, record, fonts, r, id };
                drawPicture(art);
            }
            if (!save(context, folder, id))
                return 1;
        }
    }
    for (int r = 0; r < L::Resolutions; ++r) {
        const int pixels = FacePixels[r];
        const int cell = pixels + 2 * GlyphFace::PenColumn;
        const int rows = fonts.regular.ascent(pixels) + fonts.regular.descent(pixels);
        CDrawContext context(cell * GlyphFace::Count, GlyphFace::HeaderRows + rows);
        faceSheet(context, fonts.regular, pixels, cell);
        if (!save(context, folder, L::PicTextFace + L::ResolutionStep * r))
            return 1;
    }
    if (!record.write(folder + "/art.txt")) {
        std::fprintf(stderr, "EditorArt: cannot write %s/art.txt\n", folder.c_str());
        return 1;
    }
    return 0;
}
