#pragma once

#include "editor/SynthEditor.h"
#include "editor/VekLayout.h"

#include <array>
#include <iterator>

// The effect's editor: every control of the main page and the options page,
// bound to the entries of the effect's host parameter table, at the three
// display resolutions.
//
// User-interface thread only; the build runs inside the plug-in object's
// host call counter.
class VekEditor_c : public SynthEditor_c {
public:
    static constexpr int EditIndexes = VekEntry::Count;
    static constexpr VSTGUI::CColor ColourA { 253, 250, 253, 255 };
    static constexpr VSTGUI::CColor ColourB { 10, 6, 10, 255 };

    // Base ids of every control picture the layout uses.
    static constexpr auto BitmapIds = [] {
        std::array<int, std::size(VekLayout::Pictures) - 2> ids {};
        size_t n = 0;
        for (const VekLayout::PictureSize& p : VekLayout::Pictures)
            if (p.id != VekLayout::PicMainPage && p.id != VekLayout::PicOptionsPage)
                ids[n++] = p.id;
        return ids;
    }();

    explicit VekEditor_c(AudioEffect* effect);
    ~VekEditor_c() override;

    bool openCore(void* systemWindow, bool createFrame) override;
    void loadScaleBitmaps() override;

    VSTGUI::CBitmap* getControlBitmap(int baseId) const;

private:
    // One control of the layout, on its page.
    void place(const VekLayout::Placement& p);
    void sliderV(const VekLayout::Placement& p, CModulFrameQx* page);
    void sliderH(const VekLayout::Placement& p, CModulFrameQx* page);
    void knob(const VekLayout::Placement& p, CModulFrameQx* page);
    void wheel(const VekLayout::Placement& p, CModulFrameQx* page);
    void stepGrid(const VekLayout::Placement& p, CModulFrameQx* page);
    void fileButton(const VekLayout::Placement& p, CModulFrameQx* page);
    void pathLabel(const VekLayout::Placement& p, CModulFrameQx* page);
    VSTGUI::CColor inkOf(VekLayout::Ink ink) const;

    VSTGUI::CBitmap* bitmaps[200] {};
};
