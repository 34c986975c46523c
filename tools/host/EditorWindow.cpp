/*
 * Runs a plug-in's editor from start to end. It checks the record's editor flag, takes the
 * editor's size from effEditGetRect, makes a host window with that inside size, and opens the
 * editor into the window's handle. A loop then pumps the window's events, sends effEditIdle,
 * follows size changes and stops on close or timeout. effEditClose comes after the loop, and the
 * window itself goes when the function returns.
 */
#include "tools/host/EditorWindow.h"

#include "platform/vst2/AEffect.h"
#include "tools/host/HostedPlugin.h"

#include <chrono>
#include <cstdio>
#include <thread>

int showEditor(HostedPlugin& host, double seconds)
{
    AEffect* effect = host.effect();
    if ((effect->flags & effFlagsHasEditor) == 0) {
        std::fprintf(stderr, "mirandel-host: the plug-in has no editor\n");
        return 1;
    }
    ERect* rect = nullptr;
    host.dispatch(effEditGetRect, 0, 0, &rect);
    // An absent or empty rectangle falls back to 400 x 300; for example, left 0 and right 0 gives
    // width 400.
    int width = rect != nullptr && rect->right > rect->left ? rect->right - rect->left : 400;
    int height = rect != nullptr && rect->bottom > rect->top ? rect->bottom - rect->top : 300;
    std::string error;
    std::unique_ptr<EditorWindow_i> window
        = EditorWindow_i::create(host.text(effGetEffectName), width, height, error);
    if (window == nullptr) {
        std::fprintf(stderr, "mirandel-host: %s\n", error.c_str());
        return 1;
    }
    // A zero answer is taken as refusal, and the window is destroyed without having been used.
    if (host.dispatch(effEditOpen, 0, 0, window->handle()) == 0) {
        std::fprintf(stderr, "mirandel-host: the editor did not open\n");
        return 1;
    }
    std::printf("editor-open %d %d %llu\n", width, height, window->id());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    bool open = true;
    while (open) {
        open = window->pump();
        host.dispatch(effEditIdle);
        // The editor may change its size (a resolution switch).
        ERect* now = nullptr;
        if (host.dispatch(effEditGetRect, 0, 0, &now) != 0 && now != nullptr) {
            const int w = now->right - now->left;
            const int h = now->bottom - now->top;
            // Only a positive size that differs is applied, so the window is not resized on every
            // pass.
            if (w > 0 && h > 0 && (w != width || h != height)) {
                window->resize(w, h);
                width = w;
                height = h;
            }
        }
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A seconds value of 0 or below sets no time limit, so only closing the window ends the
        // loop.
        if (seconds > 0.0 && elapsed >= seconds)
            open = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    host.dispatch(effEditClose);
    std::printf("editor-closed\n");
    std::fflush(stdout);
    return 0;
}
