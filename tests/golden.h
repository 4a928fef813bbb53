// Golden screens: a screen is held to the hash stored under its name in
// tests/data/screens.golden, not to a screen rebuilt with the drawing calls it
// is meant to check. tools/rerecord-golden.sh writes the file afresh (the test
// binary then appends each name and hash to MORVATHELQUINT_GOLDEN_RECORD).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/host.h"
#include "ports/common/frame_hash.h"

namespace test {

inline const std::map<std::string, std::string>& goldenHashes() {
    static const std::map<std::string, std::string> hashes = [] {
        std::map<std::string, std::string> read;
        std::ifstream in(MORVATHELQUINT_TEST_DATA "/screens.golden");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string name, hash;
            fields >> name >> hash;
            read[name] = hash;
        }
        return read;
    }();
    return hashes;
}

// The screen as rows of the art files' level characters, for a failure message.
inline std::string screenArt(const uint8_t* screen) {
    std::string art;
    for (int y = 0; y < DisplayHeight; ++y) {
        for (int x = 0; x < DisplayWidth; ++x) art += ".-+#?"[std::min<int>(screen[y * DisplayWidth + x], 4)];
        art += '\n';
    }
    return art;
}

// Use as EXPECT_TRUE(matchesGolden("Name", screen)).
inline ::testing::AssertionResult matchesGolden(const std::string& name, const uint8_t* screen) {
    const std::string hash = ports::hashHex(ports::frameHash(device::Display(screen, DisplayBytes)));
    if (const char* record = std::getenv("MORVATHELQUINT_GOLDEN_RECORD")) {
        std::ofstream(record, std::ios::app) << name << ' ' << hash << '\n';
        return ::testing::AssertionSuccess();
    }
    const auto stored = goldenHashes().find(name);
    if (stored == goldenHashes().end())
        return ::testing::AssertionFailure() << "no golden hash for " << name << " (tools/rerecord-golden.sh records it)";
    if (stored->second != hash)
        return ::testing::AssertionFailure() << name << " has hash " << hash << ", the golden one is " << stored->second
                                             << "; the screen shown:\n"
                                             << screenArt(screen);
    return ::testing::AssertionSuccess();
}

}  // namespace test
