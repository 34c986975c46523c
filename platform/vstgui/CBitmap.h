#pragma once

#include "platform/vstgui/CBaseObject.h"
#include "platform/vstgui/Geometry.h"
#include "platform/vstgui/PngCodec.h"

#include <string>

namespace VSTGUI {

class CDrawContext;

// Names a bitmap of the plug-in's resources by its integer id.
struct CResourceDescription {
    explicit CResourceDescription(int id)
        : id(id)
    {
    }
    int id;
};

// A picture held as RGBA pixels. A bitmap whose resource cannot be found
// or read is empty (0 x 0, not loaded) and draws nothing.
class CBitmap : public CBaseObject {
public:
    // Resource id n is the PNG file "bmp%05d.png" (bmp00001.png for 1) in
    // the resource folder; in the Windows builds first the "PNG" resource n
    // of the plug-in file. Negative ids name nothing.
    explicit CBitmap(const CResourceDescription& description);
    // A transparent bitmap of the given size.
    CBitmap(int width, int height);
    explicit CBitmap(RgbaImage pixels);

    // Where the plug-in's pictures lie; empty (the start) finds none. Any
    // thread may set and read it.
    static void setResourceFolder(const std::string& folder);
    static std::string getResourceFolder();
    // While no folder is set: the folder of that name beside the library
    // file that holds `code` (a plug-in's own function), where the Linux
    // builds put a plug-in's pictures. Elsewhere nothing changes.
    static void findResourceFolderBeside(const void* code, const char* name);
    static std::string resourceFileName(int id);

    bool isLoaded() const { return image.width > 0 && image.height > 0; }
    int getWidth() const { return image.width; }
    int getHeight() const { return image.height; }
    int getResourceId() const { return resourceId; }
    const RgbaImage& getImage() const { return image; }
    CColor getPixel(int x, int y) const;

    // The part of the bitmap from offset on, as large as rect, onto rect:
    // draw copies the pixels as they are, alpha included; drawTransparent
    // leaves out pixels of the transparent colour and blends the others by
    // their alpha.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
    void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
    void setTransparentColor(const CColor& color) { transparentColor = color; }
    const CColor& getTransparentColor() const { return transparentColor; }

private:
    RgbaImage image;
    int resourceId = -1;
    CColor transparentColor { 255, 0, 255, 255 };
};

} // namespace VSTGUI
