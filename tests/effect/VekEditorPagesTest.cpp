// The effect's editor as a musician meets it: both pages of the effect's
// own editor, with the effect's own texts, rendered once per page at 100,
// 150 and 200 per cent and measured in place. Every text stands out from
// what is under it (the WCAG contrast of at least 4.5:1), the section lines
// run between the controls, and every text fits the control it belongs to,
// clear of its field's rim, each kind of text at one size. The renders are written into the build
// tree (tools/docs-pictures takes the README's pictures from them).
#include "editor/CommandControls.h"
#include "editor/VekEditor.h"
#include "effect/Vek.h"
#include "framework/SysGlo.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/COptionMenu.h"

#ifndef _WIN32
#include "tests/support/ScopedPreferences.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace VSTGUI;
namespace L = VekLayout;

#if defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

namespace {

// ---- Contrast as WCAG 2 measures it ----

double luminance(const CColor& c)
{
    const auto linear = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(const CColor& a, const CColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double LeastContrast = 4.5;

CColor pixelOf(const RgbaImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return { p[0], p[1], p[2], 255 };
}

bool sameColour(const CColor& a, const CColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string describe(const CColor& c)
{
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

CRect toRect(const L::Rect& r)
{
    return { r.left, r.top, r.right, r.bottom };
}

bool inside(const CRect& inner, const CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

bool overlaps(const CRect& a, const CRect& b)
{
    return !a.intersection(b).isEmpty();
}

CRect grown(const CRect& r, int by)
{
    return { r.left - by, r.top - by, r.right + by, r.bottom + by };
}

// ---- What the picture tool says it drew ----

struct ArtText {
    int picture;
    std::string kind;
    CRect box;
    CColor ink;
    int pixels;
    std::string text;
};

struct Art {
    std::map<int, CColor> lines;
    std::vector<ArtText> texts;
};

Art readArt(const std::string& path)
{
    Art art;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string record;
        std::getline(in, record, '\t');
        if (record == "lines") {
            int picture = 0;
            int r = 0, g = 0, b = 0;
            in >> picture >> r >> g >> b;
            art.lines[picture] = CColor { uint8_t(r), uint8_t(g), uint8_t(b), 255 };
        } else if (record == "text") {
            ArtText t {};
            std::string field;
            std::getline(in, field, '\t');
            t.picture = std::stoi(field);
            std::getline(in, t.kind, '\t');
            std::getline(in, field, '\t');
            std::istringstream(field) >> t.box.left >> t.box.top >> t.box.right >> t.box.bottom;
            std::getline(in, field, '\t');
            int r = 0, g = 0, b = 0;
            std::istringstream(field) >> r >> g >> b;
            t.ink = { uint8_t(r), uint8_t(g), uint8_t(b), 255 };
            std::getline(in, field, '\t');
            t.pixels = std::stoi(field);
            std::getline(in, t.text);
            art.texts.push_back(t);
        }
    }
    return art;
}

// An anti-aliased text of the pictures against the field under it: every
// pixel of its rectangle is a blend of the field and the text's colour
// (nothing else lies under it), and the two stand 4.5:1 apart. The field
// is the rectangle's most common colour.
std::string checkPictureText(const RgbaImage& image, const ArtText& t, const CRect& where)
{
    if (!inside(where, CRect(0, 0, image.width, image.height)))
        return "outside its picture";
    std::map<uint32_t, int> counts;
    for (int y = where.top; y < where.bottom; ++y)
        for (int x = where.left; x < where.right; ++x) {
            const CColor c = pixelOf(image, x, y);
            ++counts[(uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue];
        }
    const auto most = std::max_element(
        counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const CColor field { uint8_t(most->first >> 16), uint8_t(most->first >> 8), uint8_t(most->first), 255 };
    if (contrast(field, t.ink) < LeastContrast)
        return "contrast " + std::to_string(contrast(field, t.ink)) + " on " + describe(field);
    const int dr = t.ink.red - field.red, dg = t.ink.green - field.green, db = t.ink.blue - field.blue;
    // How far a pixel is on its way from the field to the text's colour, in
    // the channel where the two differ most.
    const int span = std::max({ std::abs(dr), std::abs(dg), std::abs(db) });
    const auto channel = [&](const CColor& c) {
        return std::abs(dr) == span ? c.red : std::abs(dg) == span ? c.green : c.blue;
    };
    const double d = double(channel(t.ink) - channel(field));
    for (int y = where.top; y < where.bottom; ++y)
        for (int x = where.left; x < where.right; ++x) {
            const CColor c = pixelOf(image, x, y);
            const double k = double(channel(c) - channel(field)) / d;
            const auto off
                = [k](int from, int delta, int got) { return std::abs(from + k * delta - got) > 3.0; };
            if (k < -0.02 || k > 1.02 || off(field.red, dr, c.red) || off(field.green, dg, c.green)
                || off(field.blue, db, c.blue))
                return "something else under it at " + std::to_string(x) + "," + std::to_string(y) + ": "
                    + describe(c);
        }
    return {};
}

int windowToken = 0;

} // namespace

// A page as the editor drew it at one size, and the texts its controls
// drew on it.
struct Shot {
    RgbaImage image;
    std::vector<CDrawContext::DrawnText> drawn;
};

class VekEditorPages : public ::testing::Test {
protected:
    // One effect for all, and each page drawn once at each size: the tests
    // measure these renders in place.
    static void SetUpTestSuite()
    {
#ifndef _WIN32
        prefs = new ScopedPreferences;
#endif
        CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
        art = new Art(readArt(std::string(MIRANDEL_EDITOR_BITMAPS) + "/art.txt"));
        vek = new Vek_c(nullptr);
        vek->open();
        editor = dynamic_cast<VekEditor_c*>(vek->getEditor());
        if (!vek->getFlagInitialized() || editor == nullptr)
            return;
        vek->getSysGlo()->setParaCharPtr(0, SysGlo_c::DefaultPresetPath, "/presets/Dotted Echo.fxp");
        // As a host has it before it opens the editor: a sample rate, for
        // which the wave tables are built, and the wave display shows the
        // wave.
        vek->setSampleRate(48000.0f);
        // Two rows of the matrix in use, one with a negative amount: the
        // pages show menus and amounts as a patch has them.
        const auto choose = [](int entry, int item) {
            vek->setParameterAutomated(
                entry, float(item) / float(vek->getParaHighValue(entry) - vek->getParaLowValue(entry)));
        };
        choose(VekEntry::ModSource1, 9); // LFO 1
        choose(VekEntry::ModDestination1, 20); // LP filter cutoff
        vek->setParameterAutomated(VekEntry::ModAmount1, 0.375f); // -0.25
        choose(VekEntry::ModSource2, 11); // step modulator 1
        choose(VekEntry::ModDestination2, 6); // pitch
        vek->setParameterAutomated(VekEntry::ModAmount2, 0.75f); // +0.5
        for (int r = 0; r < L::Resolutions; ++r) {
            if (!openAt(r))
                return;
            for (L::Page page : { L::Page::Main, L::Page::Options }) {
                Shot& shot = shots[r][page == L::Page::Main ? 0 : 1];
                if ((page == L::Page::Options) != editor->getFrame()->isChild(editor->getOptionsPage()))
                    editor->switchToOptions();
                editor->idle();
                context().setTextObserver(
                    [&shot](const CDrawContext::DrawnText& t) { shot.drawn.push_back(t); });
                editor->getFrame()->redraw();
                context().setTextObserver({});
                shot.image = context().getImage();
                const std::string pct = std::to_string(r == 0 ? 100 : r == 1 ? 150 : 200);
                context().savePNG(std::string("vek-editor-") + (page == L::Page::Main ? "main-" : "options-")
                    + pct + ".png");
            }
            editor->close();
        }
    }
    static void TearDownTestSuite()
    {
        delete vek;
        vek = nullptr;
        delete art;
        art = nullptr;
        CBitmap::setResourceFolder("");
#ifndef _WIN32
        delete prefs;
        prefs = nullptr;
#endif
    }
    void SetUp() override
    {
        ASSERT_TRUE(vek->getFlagInitialized());
        ASSERT_NE(editor, nullptr);
        ASSERT_FALSE(art->texts.empty()) << "no record of the pictures' texts";
        for (const auto& sizes : shots)
            for (const Shot& shot : sizes)
                ASSERT_GT(shot.image.width, 0) << "a page was not drawn";
    }

    static bool openAt(int r)
    {
        vek->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, r);
        if (!editor->open(&windowToken))
            return false;
        if (editor->getResIdx() != r)
            editor->switchResolution(r);
        return editor->getResIdx() == r;
    }
    static CDrawContext& context()
    {
        return *editor->getFrame()->getDrawContext();
    }
    static const Shot& shot(int r, L::Page page)
    {
        return shots[r][page == L::Page::Main ? 0 : 1];
    }
    CView* viewOf(int entry)
    {
        const auto& record = editor->getRecord(entry);
        return record.qx != nullptr ? static_cast<CView*>(record.qx) : record.toolkit;
    }
    // A picture of any resolution from the editors' shared store, where
    // the renders left it. The editor's resolution is put back: the editor
    // takes an unchanged resolution for pictures already loaded when it
    // opens.
    static const CBitmap* pictureOf(int id)
    {
        const int resolution = editor->getResIdx();
        editor->setResIdx(0);
        const CBitmap* picture = editor->loadBitmap(id);
        editor->setResIdx(resolution);
        return picture != nullptr && picture->isLoaded() ? picture : nullptr;
    }
    static int pageId(L::Page page, int r)
    {
        return (page == L::Page::Main ? L::PicMainPage : L::PicOptionsPage) + L::ResolutionStep * r;
    }

    static inline Vek_c* vek = nullptr;
    static inline VekEditor_c* editor = nullptr;
    static inline Art* art = nullptr;
    static inline Shot shots[L::Resolutions][2];
#ifndef _WIN32
    static inline ScopedPreferences* prefs = nullptr;
#endif
};

// Every text on both pages against the pixels under it, at each size: the
// controls' texts (each pixel of a glyph against every pixel next to it
// that is not the text's), and the pictures' texts (the page's labels and
// titles as the page shows them, the buttons' words in each of their
// states).
TEST_F(VekEditorPages, EveryTextStandsOutFromWhatIsUnderIt)
{
    for (int r = 0; r < L::Resolutions; ++r) {
        SCOPED_TRACE(r);
        for (L::Page page : { L::Page::Main, L::Page::Options }) {
            const RgbaImage& image = shot(r, page).image;
            const std::vector<CDrawContext::DrawnText>& drawn = shot(r, page).drawn;
            EXPECT_FALSE(drawn.empty());
            for (const CDrawContext::DrawnText& t : drawn) {
                const CRect ink = t.ink.intersection(CRect(0, 0, image.width, image.height));
                double least = 21.0;
                CColor under {};
                for (int y = ink.top; y < ink.bottom; ++y)
                    for (int x = ink.left; x < ink.right; ++x) {
                        if (!sameColour(pixelOf(image, x, y), t.colour))
                            continue;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int nx = x + dx, ny = y + dy;
                                if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height)
                                    continue;
                                const CColor n = pixelOf(image, nx, ny);
                                if (!sameColour(n, t.colour) && contrast(n, t.colour) < least) {
                                    least = contrast(n, t.colour);
                                    under = n;
                                }
                            }
                    }
                EXPECT_GE(least, LeastContrast)
                    << "\"" << t.text << "\" in " << describe(t.colour) << " on " << describe(under) << " at "
                    << t.ink.left << "," << t.ink.top;
            }
            for (const ArtText& t : art->texts)
                if (t.picture == pageId(page, r)) {
                    const std::string fault = checkPictureText(image, t, t.box);
                    EXPECT_TRUE(fault.empty()) << t.kind << " \"" << t.text << "\": " << fault;
                }
        }
    }
    // The buttons' words, in every frame of their pictures.
    for (const ArtText& t : art->texts) {
        if (t.kind != "button")
            continue;
        const CBitmap* picture = pictureOf(t.picture);
        ASSERT_NE(picture, nullptr) << t.picture;
        const std::string fault = checkPictureText(picture->getImage(), t, t.box);
        EXPECT_TRUE(fault.empty()) << t.picture << " \"" << t.text << "\": " << fault;
    }
}

// The lines between the sections run between the controls: no pixel of
// a page's section lines lies inside a control's rectangle, at any size.
TEST_F(VekEditorPages, SectionLinesRunBetweenTheControls)
{
    for (int r = 0; r < L::Resolutions; ++r) {
        SCOPED_TRACE(r);
        for (L::Page page : { L::Page::Main, L::Page::Options }) {
            const int id = pageId(page, r);
            ASSERT_EQ(art->lines.count(id), 1u) << id;
            const CColor line = art->lines.at(id);
            const CBitmap* picture = pictureOf(id);
            ASSERT_NE(picture, nullptr) << id;
            const RgbaImage& image = picture->getImage();
            // The lines are there: more of their pixels than the page is wide.
            int lines = 0;
            for (int y = 0; y < image.height && lines <= image.width; ++y)
                for (int x = 0; x < image.width; ++x)
                    lines += sameColour(pixelOf(image, x, y), line) ? 1 : 0;
            EXPECT_GT(lines, image.width) << "no section lines on " << id;
            for (const L::Placement& p : L::Controls) {
                if (p.page != page)
                    continue;
                const CRect rect
                    = toRect(L::rectAt(p, r)).intersection(CRect(0, 0, image.width, image.height));
                int crossed = 0;
                for (int y = rect.top; y < rect.bottom; ++y)
                    for (int x = rect.left; x < rect.right; ++x)
                        crossed += sameColour(pixelOf(image, x, y), line) ? 1 : 0;
                EXPECT_EQ(crossed, 0) << "a section line through entry " << p.entry;
            }
        }
    }
}

// Every text fits what it belongs to, at every size. A control's text, for
// every value the effect can give it (each entry of a menu, values across
// a display's range, the longest names and paths), lies inside the
// control with a pixel of its field all round it (no rim or line touches
// it), and all controls of a kind write at one size. The pictures'
// texts: labels and titles on the page beside the controls and clear of
// them, a control's face inside it, a button's word inside its frame; each
// kind at one size.
TEST_F(VekEditorPages, EveryTextFitsItsControlAtOneSizePerKind)
{
    const std::string longName(60, 'W');
    const std::string longPath = "/home/someone/Music/Presets/" + longName + ".fxp";
    for (int r = 0; r < L::Resolutions; ++r) {
        SCOPED_TRACE(r);
        const RgbaImage bare[] = { pictureOf(pageId(L::Page::Main, r))->getImage(),
            pictureOf(pageId(L::Page::Options, r))->getImage() };
        ASSERT_TRUE(openAt(r));
        std::map<L::Kind, std::set<int>> scales;
        for (const L::Placement& p : L::Controls) {
            if (!L::writesText(p.kind))
                continue;
            CView* view = viewOf(p.entry);
            ASSERT_NE(view, nullptr) << p.entry;
            const CRect own = view->getViewSize();
            const CRect around = grown(own, 2);
            const auto drawShowing = [&](const std::string& what) {
                // On the bare page, where no earlier text is left.
                for (int y = around.top; y < around.bottom; ++y)
                    for (int x = around.left; x < around.right; ++x)
                        context().setPixel(x, y, pixelOf(bare[int(p.page)], x, y));
                std::vector<CDrawContext::DrawnText> drawn;
                context().setTextObserver([&drawn](const CDrawContext::DrawnText& t) { drawn.push_back(t); });
                view->draw(&context());
                context().setTextObserver({});
                const RgbaImage& image = context().getImage();
                for (const CDrawContext::DrawnText& t : drawn) {
                    scales[p.kind].insert(t.scale);
                    EXPECT_TRUE(inside(t.ink, own))
                        << "entry " << p.entry << " showing " << what << ": \"" << t.text << "\"";
                    // A pixel of one colour all round the text: no rim or
                    // line of its field touches it.
                    const CRect ring = grown(t.ink, 1);
                    int touching = 0;
                    for (int y = ring.top; y < ring.bottom; ++y)
                        for (int x = ring.left; x < ring.right; ++x)
                            if ((y == ring.top || y == ring.bottom - 1 || x == ring.left || x == ring.right - 1)
                                && !sameColour(pixelOf(image, x, y), pixelOf(image, ring.left, ring.top)))
                                { ++touching; if (getenv("DUMP_TOUCH")) fprintf(stderr, "TOUCH %d %s ink %d %d %d %d at %d,%d %s vs %s\n", p.entry, t.text.c_str(), t.ink.left, t.ink.top, t.ink.right, t.ink.bottom, x, y, describe(pixelOf(image, x, y)).c_str(), describe(pixelOf(image, ring.left, ring.top)).c_str()); }
                    EXPECT_EQ(touching, 0) << "entry " << p.entry << " showing " << what << ": \"" << t.text
                                           << "\" touches something at " << r;
                }
            };
            // As the editor writes it: the host's writes reach only the
            // entries the host sees.
            const auto showValue = [&](float v) {
                vek->setParameterAutomated(p.entry, v);
                editor->updateEdit(p.entry, false);
                drawShowing(std::to_string(v));
            };
            if (p.kind == L::Kind::StepGrid) {
                // Every step at the lowest and at the highest transposition.
                for (char field : { char(12 + 1), char(108 + 1) }) {
                    std::string steps(CStepSeqQx::StepTextLength, field);
                    steps[0] = 1;
                    steps[1] = 16 + 1;
                    static_cast<CControlQx*>(view)->setText(p.entry, Qua::String_c(steps.c_str()));
                    drawShowing("steps");
                }
            } else if (p.kind == L::Kind::FileList) {
                auto* menu = static_cast<COptionMenu*>(view);
                menu->removeAllEntry();
                menu->addEntry(longName.c_str());
                menu->setCurrent(0);
                drawShowing("a long name");
            } else if (p.kind == L::Kind::PathLabel) {
                vek->getSysGlo()->setParaCharPtr(0, SysGlo_c::DefaultPresetPath, longPath.c_str());
                editor->updateEdit(p.entry, false);
                drawShowing("a long path");
            } else if (p.kind == L::Kind::TextField) {
                editor->updateEdit(p.entry, false);
                drawShowing("its text");
            } else {
                const int low = vek->getParaLowValue(p.entry);
                const int high = vek->getParaHighValue(p.entry);
                const int steps = std::clamp(high - low, 1, 120);
                for (int k = 0; k <= steps; ++k)
                    showValue(float(k) / float(steps));
            }
        }
        for (const auto& [kind, sizes] : scales)
            EXPECT_EQ(sizes.size(), 1u) << "kind " << int(kind) << " writes at " << sizes.size() << " sizes";
        editor->close();
    }

    // The pictures' texts.
    std::map<std::pair<std::string, int>, std::set<int>> sizes;
    for (const ArtText& t : art->texts) {
        const int base = t.picture % L::ResolutionStep;
        const int r = t.picture / L::ResolutionStep;
        sizes[{ t.kind, r }].insert(t.pixels);
        const L::PictureSize* picture = L::pictureSize(base);
        ASSERT_NE(picture, nullptr) << t.picture;
        const int width = L::pictureLength(picture->width, r);
        const int height = L::pictureLength(picture->height, r);
        if (base != L::PicMainPage && base != L::PicOptionsPage) {
            const int frame = height / picture->frames;
            const int first = t.box.top / frame;
            const CRect own(0, first * frame, width, (first + 1) * frame);
            EXPECT_TRUE(inside(grown(t.box, 1), own)) << t.picture << " \"" << t.text << "\"";
            continue;
        }
        const L::Page page = base == L::PicMainPage ? L::Page::Main : L::Page::Options;
        EXPECT_TRUE(inside(t.box, CRect(0, 0, width, height))) << "\"" << t.text << "\"";
        const bool onControl = t.kind == "face" || t.kind == "tab" || t.kind == "name";
        bool onItsControl = false;
        for (const L::Placement& p : L::Controls) {
            if (p.page != page)
                continue;
            const CRect rect = toRect(L::rectAt(p, r));
            if (onControl && p.label != nullptr && inside(t.box, rect))
                onItsControl = true;
            if (!onControl) {
                EXPECT_FALSE(overlaps(t.box, rect))
                    << "\"" << t.text << "\" over entry " << p.entry << " at " << r;
            }
        }
        if (onControl) {
            EXPECT_TRUE(onItsControl) << "\"" << t.text << "\" outside its control at " << r;
        }
    }
    for (const auto& [kind, pixels] : sizes)
        EXPECT_EQ(pixels.size(), 1u) << kind.first << " at resolution " << kind.second;
}

// The buttons with pictures show them, in their resting state, at every
// size: the page holds the picture's first frame where the button is.
TEST_F(VekEditorPages, EveryButtonShowsItsPicture)
{
    const std::set<L::Kind> buttons = { L::Kind::FileButton, L::Kind::LearnMenu, L::Kind::Snapshot };
    for (int r = 0; r < L::Resolutions; ++r) {
        SCOPED_TRACE(r);
        for (const L::Placement& p : L::Controls) {
            if (buttons.count(p.kind) == 0)
                continue;
            const RgbaImage& image = shot(r, p.page).image;
            const CBitmap* picture = pictureOf(p.picture + L::ResolutionStep * r);
            ASSERT_NE(picture, nullptr) << p.entry;
            const CRect rect = toRect(L::rectAt(p, r));
            int differing = 0;
            for (int y = rect.top; y < rect.bottom; ++y)
                for (int x = rect.left; x < rect.right; ++x)
                    differing
                        += sameColour(pixelOf(image, x, y), picture->getPixel(x - rect.left, y - rect.top))
                        ? 0
                        : 1;
            EXPECT_EQ(differing, 0) << "entry " << p.entry;
        }
    }
}

// The lamps and the readouts say what they show: each has its word in the
// page's picture right beside it, at every size. The headings over the
// matrix's columns stand apart enough not to read as one heading: two
// headings on one line are further apart than a blank between words.
TEST_F(VekEditorPages, LampsAndReadoutsHaveTheirWordAndHeadingsStandApart)
{
    struct Named {
        int entry;
        const char* word;
    };
    const Named named[] = {
        { VekEntry::InFilterLamp, "open" },
        { VekEntry::DelayWetLamp, "on" },
        { VekEntry::CompressLamp, "on" },
        { VekEntry::CutterLamp, "on" },
        { VekEntry::PitchLamp, "on" },
        { VekEntry::FixLamp, "on" },
        { VekEntry::RepeatLamp, "on" },
        { VekEntry::ReplaceLamp, "on" },
        { VekEntry::EqLowGainLamp, "on" },
        { VekEntry::EqHighGainLamp, "on" },
        { VekEntry::HpCutoffLamp, "on" },
        { VekEntry::LpCutoffLamp, "open" },
        { VekEntry::ChorusWetLamp, "on" },
        { VekEntry::PitchDisplay, "semi" },
        { VekEntry::NoteDisplay, "note" },
    };
    // Every lamp of the layout is among them.
    for (const L::Placement& p : L::Controls) {
        const auto listed = std::find_if(
            std::begin(named), std::end(named), [&](const Named& n) { return n.entry == p.entry; });
        EXPECT_TRUE(p.kind != L::Kind::Lamp || listed != std::end(named)) << "lamp " << p.entry << " has no word";
    }
    for (int r = 0; r < L::Resolutions; ++r) {
        SCOPED_TRACE(r);
        for (const Named& n : named) {
            const auto placement = std::find_if(std::begin(L::Controls), std::end(L::Controls),
                [&](const L::Placement& p) { return p.entry == n.entry; });
            ASSERT_NE(placement, std::end(L::Controls)) << n.entry;
            const CRect rect = toRect(L::fieldAt(*placement, r));
            const CRect near = grown(rect, L::scale(4, r));
            const auto word = std::find_if(art->texts.begin(), art->texts.end(), [&](const ArtText& t) {
                return t.picture == pageId(L::Page::Main, r) && t.kind == "label" && t.text == n.word
                    && overlaps(t.box, near) && !overlaps(t.box, rect);
            });
            EXPECT_NE(word, art->texts.end()) << "no \"" << n.word << "\" beside entry " << n.entry;
        }
        std::vector<const ArtText*> headings;
        for (const ArtText& t : art->texts)
            if (t.picture == pageId(L::Page::Main, r) && t.kind == "heading")
                headings.push_back(&t);
        for (const ArtText* a : headings)
            for (const ArtText* b : headings)
                if (a != b && a->box.top < b->box.bottom && b->box.top < a->box.bottom
                    && a->box.left < b->box.left) {
                    EXPECT_GE(b->box.left - a->box.right, L::scale(8, r))
                        << "\"" << a->text << "\" and \"" << b->text << "\" read as one heading";
                }
    }
}

// The controls' own texts grow with the editor as its pictures do: a
// value's glyphs at 150 per cent are half as high again as at 100, at 200
// twice as high (to a pixel's rounding), as wide likewise.
TEST_F(VekEditorPages, ControlTextsGrowWithTheEditor)
{
    for (const std::string shown : { "-0.250", "1/4", "LP Cutoff" }) {
        SCOPED_TRACE(shown);
        CRect ink[L::Resolutions];
        for (int r = 0; r < L::Resolutions; ++r) {
            const std::vector<CDrawContext::DrawnText>& drawn = shot(r, L::Page::Main).drawn;
            const auto text = std::find_if(drawn.begin(), drawn.end(),
                [&](const CDrawContext::DrawnText& t) { return t.text == shown; });
            ASSERT_NE(text, drawn.end()) << r;
            ink[r] = text->ink;
        }
        for (int r = 1; r < L::Resolutions; ++r) {
            const double grows = r == 1 ? 1.5 : 2.0;
            EXPECT_NEAR(ink[r].height(), ink[0].height() * grows, grows + 0.5)
                << "heights " << ink[0].height() << ", " << ink[1].height() << ", " << ink[2].height();
            EXPECT_NEAR(ink[r].width(), ink[0].width() * grows, 0.15 * ink[0].width() * grows)
                << "widths " << ink[0].width() << ", " << ink[1].width() << ", " << ink[2].width();
        }
    }
}

// The options page names what it shows: the plug-in's version, the startup
// preset's path and the button that sets it, each with its label beside it.
TEST_F(VekEditorPages, OptionsPageShowsTheVersionAndTheStartupPresetLabelled)
{
    for (int r = 0; r < L::Resolutions; ++r) {
        SCOPED_TRACE(r);
        const std::vector<CDrawContext::DrawnText>& drawn = shot(r, L::Page::Options).drawn;
        for (const L::Placement& p : L::Controls) {
            if (p.page != L::Page::Options || p.labelAt != L::LabelAt::Left)
                continue;
            const CRect rect = toRect(L::rectAt(p, r));
            const auto label = std::find_if(art->texts.begin(), art->texts.end(), [&](const ArtText& t) {
                return t.picture == pageId(L::Page::Options, r) && t.text == p.label
                    && t.box.right <= rect.left && t.box.right >= rect.left - L::scale(12, r)
                    && t.box.top < rect.bottom && t.box.bottom > rect.top;
            });
            EXPECT_NE(label, art->texts.end()) << "no label \"" << p.label << "\" beside entry " << p.entry;
            if (p.kind == L::Kind::FileButton)
                continue;
            const auto shown = std::find_if(drawn.begin(), drawn.end(),
                [&](const CDrawContext::DrawnText& t) { return overlaps(t.ink, rect) && !t.text.empty(); });
            EXPECT_NE(shown, drawn.end()) << "entry " << p.entry << " shows nothing";
        }
        const auto version = std::find_if(drawn.begin(), drawn.end(),
            [](const CDrawContext::DrawnText& t) { return t.text == Vek_c::Version; });
        EXPECT_NE(version, drawn.end());
        const auto path = std::find_if(drawn.begin(), drawn.end(),
            [](const CDrawContext::DrawnText& t) { return t.text.find("Dotted Echo") != std::string::npos; });
        EXPECT_NE(path, drawn.end());
    }
}

#endif
