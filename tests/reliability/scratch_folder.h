// The reliability tools' working folder: a new one they make inside the folder
// they were given (or the temporary directory), and the only thing they remove.
// The folder a user names may hold anything; it is never emptied or deleted.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace reliability {

class ScratchFolder {
public:
    ScratchFolder(const std::filesystem::path& inside, const std::string& tool) {
        const std::filesystem::path base = inside.empty() ? std::filesystem::temp_directory_path() : inside;
        std::error_code ec;
        std::filesystem::create_directories(base, ec);
        std::string pattern = (base / ("morvathelquint-" + tool + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot make a folder in %s: %s\n", tool.c_str(), base.c_str(), std::strerror(errno));
            std::exit(1);
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace reliability
