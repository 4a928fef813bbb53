// The game left in progress: at a quit (Ctrl+Q, the window closed, a signal)
// the player's own game on its game screen is kept as a save state in
// resume.state, and the next start offers it once; select resumes it through
// the layer's checked load, back starts afresh. Not for a board run, a replay
// watched, a recorded run or a fixed seed (Config::resumePath is empty then).
#include <chrono>
#include <cstdio>

#include "paths.h"
#include "ports/common/files.h"
#include "ports/common/printable.h"
#include "session.h"

namespace desktop {

namespace {

// A state is a header and a snapshot of about 20 KB; anything far larger is not one.
constexpr std::size_t MaxStateBytes = 1u << 20;

}  // namespace

void Session::keepLeftGame() {
    std::error_code error;
    // A board run ends here unsent (its run is kept only at its game over): the next start says so.
    if (board_ && board_->live() && !config_.boardLeftPath.empty()) {
        std::filesystem::create_directories(config_.boardLeftPath.parent_path(), error);
        ports::writeOutput(config_.boardLeftPath, "", WindowOutput);
    }
    const std::filesystem::path& path = config_.resumePath;
    if (path.empty()) return;
    std::vector<uint8_t> snapshot;
    // Only a game being played: the menus, a game over or a replay leave nothing (a board run refuses the state).
    if (!device_.inGame() || travel_.playing() || !travel_.saveState(snapshot).empty()) {
        std::filesystem::remove(path, error);
        return;
    }
    std::filesystem::create_directories(path.parent_path(), error);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::vector<uint8_t> bytes = ports::encodeState(snapshot, now.count());
    if (auto problem =
            ports::writeOutput(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, DurableOutput))
        std::fprintf(stderr, "morvathelquint: the game in progress is not kept: %s\n",
                     ports::printable(*problem).c_str());
    else
        std::printf("The game in progress is kept in %s; the next start offers it\n",
                    ports::printable(path.string()).c_str());
}

void Session::offerLeftGame() {
    std::error_code error;
    if (!config_.boardLeftPath.empty() && !ports::missing(config_.boardLeftPath)) {
        std::filesystem::remove(config_.boardLeftPath, error);
        tell("The board run you left was ended: nothing was sent to the board", "Board run ended, not sent", true);
    }
    const std::filesystem::path& path = config_.resumePath;
    if (path.empty() || ports::missing(path) || !travel_.loadRefusal().empty()) return;
    std::string text;
    std::string problem = ports::readInput(path.string(), text, false, MaxStateBytes).value_or("");
    // Offered once, whatever the answer.
    std::filesystem::remove(path, error);
    ports::SavedState state;
    if (problem.empty())
        problem = ports::decodeState(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), state);
    if (!problem.empty())
        return tell("the game you left cannot be resumed: " + problem, "Game left not resumed: " + problem, true);
    offered_ = std::move(state);
    tell("Resume the game you left? (select: resume, back: new game)", "Resume the game you left?", false);
}

// Select or back while the offer stands: true when the press answered it.
bool Session::answerLeftGame(uint16_t code) {
    if (!offered_ || (code != KeySelect && code != KeyBack)) return false;
    const ports::SavedState state = std::move(*offered_);
    offered_.reset();
    if (code == KeyBack) {
        status("A new game");
        return true;
    }
    if (std::string problem = travel_.loadState(state.snapshot); !problem.empty()) {
        tell("the game you left cannot be resumed: " + problem, "Game left not resumed: " + problem, true);
        return true;
    }
    // Paused where it was left: the player picks it up when ready.
    travel_.setPaused(true);
    tell("Resumed the game you left, paused where it was", "Game resumed", false);
    return true;
}

// The offer's sign, by the keys bound.
std::string Session::offerSign() const {
    const auto key = [this](const char* action) {
        const auto& chords = config_.bindings.keys[std::size_t(findAction(action))];
        return chords.empty() ? std::string(action) : chordName(chords.front());
    };
    return "RESUME?\n" + key("select") + ": resume\n" + key("back") + ": new game";
}

}  // namespace desktop
