#pragma once

#include <string>

// A path of the build tree as the test program's platform names it: under
// wine the build tree is seen through drive Z:, the whole Linux file system.
inline std::string platformPath(const char* buildPath)
{
#ifdef _WIN32
    std::string path = std::string("Z:") + buildPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
#else
    return buildPath;
#endif
}
