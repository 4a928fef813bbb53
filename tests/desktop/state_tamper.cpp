// Test helper for the window tests: a save-state file whose snapshot holds a
// value the game cannot reach (a display byte of 7), its checksums made again
// so that only the restore's own checks can refuse it.
//   state_tamper IN OUT
#include <cstdio>
#include <string>

#include "device/device.h"
#include "device/snapshot_layout.h"
#include "ports/common/files.h"
#include "ports/common/save_state.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: state_tamper IN OUT\n");
        return 2;
    }
    std::string text;
    ports::SavedState state;
    if (auto problem = ports::readInput(argv[1], text, false)) {
        std::fprintf(stderr, "state_tamper: %s\n", problem->c_str());
        return 1;
    }
    if (std::string problem = ports::decodeState({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, state);
        !problem.empty() || state.snapshot.size() <= device::snapshot_layout::DisplayAt) {
        std::fprintf(stderr, "state_tamper: not a state: %s\n", problem.c_str());
        return 1;
    }
    state.snapshot[device::snapshot_layout::DisplayAt] = 7;
    device::sealSnapshot(state.snapshot);
    const std::vector<uint8_t> bytes = ports::encodeState(state.snapshot, state.takenSeconds);
    if (auto problem = ports::writeOutput(argv[2], {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        std::fprintf(stderr, "state_tamper: %s\n", problem->c_str());
        return 1;
    }
    return 0;
}
