// The page's in-memory files, as the web port's exports see them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace memfs {

std::optional<std::vector<uint8_t>> read(const std::string& path);
void write(const std::string& path, std::span<const uint8_t> bytes);
void remove(const std::string& path);

}  // namespace memfs
