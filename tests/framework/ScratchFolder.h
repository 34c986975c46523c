/*
 * Gives one test a directory of its own under the system temp directory, reached by names relative
 * to it, and deletes the directory with everything in it when the object goes. Files are written
 * and read whole as raw bytes.
 */
#pragma once

#include "foundation/Path.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A folder of the test's own under the system's temporary folder, removed at
// the end; files are written and read as bytes.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix)
    {
        std::random_device random;
        // Up to 100 random suffixes are tried; create_directory fails on a taken name, so a clash
        // retries, and if all fail dir stays empty and ok() is false.
        for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
            const auto candidate
                = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                dir = candidate;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !dir.empty(); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    Tool::Disk::Path_c path(const std::string& name) const { return Tool::Disk::Path_c(at(name)); }
    Tool::Disk::Path_c write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // Makes any subfolders in name first, so a name such as a/b.bin works in a fresh folder.
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        std::ofstream(at(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path(name);
    }
    std::vector<uint8_t> read(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(at(name)); }

    std::filesystem::path dir;
};
