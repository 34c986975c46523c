/*
 * Loads, holds and draws RGBA pictures. The resource constructor first tries a Windows "PNG"
 * resource of the module that holds this code. Failing that, it builds a path from the shared
 * resource folder and the zero-padded file name, then decodes the file. The folder is one
 * process-wide string behind one mutex; it is set directly, or found once beside the library on
 * Linux. Drawing passes the pixels to the draw context, which copies them or blends them by a key
 * colour.
 */
#include "platform/vstgui/CBitmap.h"

#include "platform/vstgui/CDrawContext.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <dlfcn.h>
#endif

namespace VSTGUI {

namespace {
// A host may make its first objects on several threads at once, and each
// looks for the folder; an editor reads it on the window thread.
std::mutex& folderLock()
{
    // Function-local statics are built on first call, and thread-safely since C++11, so the lock
    // exists before any object in another file could use it.
    static std::mutex lock;
    return lock;
}

std::string& resourceFolder()
{
    static std::string folder;
    return folder;
}

#ifdef _WIN32
// A "PNG" resource of the module that holds this code: the plug-in's DLL,
// or the program it is linked into.
bool loadPngResource(int id, RgbaImage& out)
{
    // Only its address matters: with FROM_ADDRESS the module that contains it is returned, and
    // UNCHANGED_REFCOUNT means the handle needs no release.
    static const int marker = 0;
    HMODULE module = nullptr;
    // MAKEINTRESOURCE carries a 16-bit integer id, so ids outside 1..0xFFFF cannot name a resource
    // and fail at once.
    if (id <= 0 || id > 0xFFFF
        || !GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&marker), &module))
        return false;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    // Each step gives null or 0 when the one before it failed, so a missing resource ends in false
    // and the caller falls back to the folder.
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    return data != nullptr && size > 0 && PngCodec::decode(data, size, out);
}
#endif
} // namespace

CBitmap::CBitmap(const CResourceDescription& description)
    : resourceId(description.id)
{
#ifdef _WIN32
    // A found resource wins over a file with the same id.
    if (loadPngResource(description.id, image))
        return;
#endif
    // This is a copy taken under the lock, so a concurrent setResourceFolder cannot change it
    // while the path is built.
    std::string path = getResourceFolder();
    if (description.id < 0 || path.empty())
        return;
    // For example, folder "/x/res" and id 7 give "/x/res/bmp00007.png"; a trailing slash or
    // backslash is kept as it is.
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += resourceFileName(description.id);
    PngCodec::decodeFile(path, image);
}

CBitmap::CBitmap(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    image.width = width;
    image.height = height;
    // Four bytes per pixel, all zero, give transparent black; for example, 3 x 2 gives 24 bytes.
    // The size_t arithmetic keeps large sizes from overflowing int.
    image.pixels.assign(size_t(width) * size_t(height) * 4, 0);
}

CBitmap::CBitmap(RgbaImage pixels)
{
    // A buffer whose size does not match width x height x 4 is rejected whole and the bitmap stays
    // empty, so the pixel indexing in getPixel stays within the buffer.
    if (pixels.width > 0 && pixels.height > 0
        && pixels.pixels.size() == size_t(pixels.width) * size_t(pixels.height) * 4)
        image = std::move(pixels);
}

void CBitmap::setResourceFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> hold(folderLock());
    resourceFolder() = folder;
}

void CBitmap::findResourceFolderBeside(const void* code, const char* name)
{
#ifdef __linux__
    if (name == nullptr)
        return;
    // Looked for and set in one turn: the threads that come meanwhile find it set.
    const std::lock_guard<std::mutex> hold(folderLock());
    // A folder already set, directly or by an earlier search, wins, so only the first call
    // searches.
    if (!resourceFolder().empty())
        return;
    Dl_info info {};
    if (dladdr(code, &info) == 0 || info.dli_fname == nullptr)
        return;
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    // For example, "/a/b/fx.so" with name "res" gives "/a/b/res"; a path without a slash gives
    // "./res".
    resourceFolder() = (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/" + name;
#else
    (void)code;
    (void)name;
#endif
}

std::string CBitmap::getResourceFolder()
{
    const std::lock_guard<std::mutex> hold(folderLock());
    return resourceFolder();
}

std::string CBitmap::resourceFileName(int id)
{
    char name[32];
    // %05d pads to five digits, so 42 gives bmp00042.png; larger ids take more digits.
    std::snprintf(name, sizeof name, "bmp%05d.png", id);
    return name;
}

CColor CBitmap::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return kTransparentCColor;
    // Rows are stored one after another, 4 bytes per pixel; in a 10-wide image, (2,1) starts at
    // byte (1*10+2)*4 = 48.
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return { p[0], p[1], p[2], p[3] };
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    // An unloaded bitmap draws nothing.
    if (context != nullptr && isLoaded())
        context->copyPixels(image, rect, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    // The bitmap's transparent colour is passed as the key for the pixels to skip.
    if (context != nullptr && isLoaded())
        context->blendPixels(image, rect, offset, transparentColor);
}

} // namespace VSTGUI
