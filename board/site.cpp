/*
 * Turns a request path into a file under the site root and answers with its whole content, or with
 * an error reply. siteFile has safe check the path's text first, then checks the file's kind and
 * size, and only then reads it into memory. defaultSite finds the folder that may serve as that
 * root.
 */
#include "board/site.h"

#include <array>
#include <fstream>
#include <iterator>

namespace board {

namespace {

constexpr std::uintmax_t MaxFileBytes = 16u << 20;

std::string_view typeOf(const std::filesystem::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> Types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".css", "text/css; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    const std::string extension = file.extension().string();
    for (const auto& [ext, type] : Types)
        if (ext == extension) return type;
    return "application/octet-stream";
}

bool safe(std::string_view relative) {
    // The length 3 is given because the set holds a NUL, which would otherwise end it after two
    // characters.
    if (relative.find_first_of("\\%\0", 0, 3) != std::string_view::npos) return false;
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t slash = relative.find('/', at);
        const std::string_view segment = relative.substr(at, slash == std::string_view::npos ? slash : slash - at);
        if (segment.starts_with('.')) return false;
        if (slash == std::string_view::npos) break;
        // An empty segment passes only at the end: "a/" is accepted, "a//b" is refused, and so is
        // "/a", which as an absolute path would replace root when joined to it.
        if (segment.empty()) return false;
        at = slash + 1;
    }
    return true;
}

}  // namespace

Reply siteFile(const std::filesystem::path& root, std::string_view relative) {
    if (root.empty()) return errorReply(404, "this board serves no web page (--site)");
    if (!safe(relative)) return errorReply(404, "no such file");
    std::filesystem::path file = root / std::string(relative.empty() || relative.ends_with('/') ? std::string(relative) + "index.html" : std::string(relative));
    std::error_code ec;
    // file_size gives the largest uintmax_t on failure, so a file that vanishes in between also
    // ends in the 404.
    if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > MaxFileBytes)
        return errorReply(404, "no such file");
    std::ifstream in(file, std::ios::binary);
    std::string body{std::istreambuf_iterator<char>(in), {}};
    if (!in && !in.eof()) return errorReply(500, "the file cannot be read");
    // The page looks for this on its own files before it asks for /health: a
    // static host, which has no /health, then sees no request it would fail.
    return Reply{200, std::string(typeOf(file)), std::move(body), {{"X-Morvathelquint-Board", "1"}}};
}

std::filesystem::path defaultSite() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // For a program at /usr/bin/x these are /usr/bin/site and /usr/share/morvathelquint/site.
    for (const std::filesystem::path& folder : {self / "site", self.parent_path() / "share/morvathelquint/site"})
        if (std::filesystem::is_regular_file(folder / "index.html", ec)) return folder;
    return {};
}

}  // namespace board
