/*
 * Carries a run's outputs from a free-space check to an exit status. The calls go in order:
 * refusal() compares worst-case sizes with the free room, start() opens the streams, attach()
 * hooks them into the run's options, and finish() commits them and writes what needs only the
 * final result. A stream that was not requested stays a null pointer, and the later steps use that
 * to decide what to do.
 */
#include "ports/headless/outputs.h"

#include <iostream>
#include <system_error>

#include "ports/common/frame_hash.h"
#if MORVATHELQUINT_HAVE_PNG
#include "ports/common/png.h"
#endif
#include "ports/common/printable.h"

namespace headless {

namespace {

constexpr int OutputError = 1;
// "TICK HASH\n" with a tick of up to ten digits.
constexpr uint64_t HashLineBytes = 10 + 1 + 16 + 1;

int fail(int status, const std::string& message) {
    std::cerr << "morvathelquint-headless: " << ports::printable(message) << "\n";
    return status;
}

// The room left where a new file at path would go, or none when the path is
// standard output, a device or a pipe, or the folder cannot be asked.
std::optional<uint64_t> roomFor(const std::string& path) {
    if (path == "-") return std::nullopt;
    std::error_code ec;
    // A path that does not exist yet passes this test and goes on to the folder query, as does an
    // existing regular file.
    if (const auto found = std::filesystem::status(path, ec);
        std::filesystem::exists(found) && !std::filesystem::is_regular_file(found))
        return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "out.raw" has an empty parent path, so the current folder is asked
    // instead. This call also overwrites whatever status() left in ec.
    const auto space = std::filesystem::space(folder.empty() ? "." : folder, ec);
    if (ec) return std::nullopt;
    return uint64_t(space.available);
}

std::optional<std::string> tooLarge(const std::string& what, const std::string& path, uint64_t bytes, uint32_t ticks) {
    const auto room = roomFor(path);
    if (!room || bytes <= *room) return std::nullopt;
    return what + " " + path + " needs " + std::to_string(bytes) + " bytes for " + std::to_string(ticks) +
           " ticks, and only " + std::to_string(*room) + " are free there";
}

// The file object is returned even when opening fails, so callers must look at problem before
// writing to it.
std::unique_ptr<ports::OutputFile> openStream(const std::string& path, std::optional<std::string>& problem) {
    auto out = std::make_unique<ports::OutputFile>(path, ports::OutputRules{.allowStdout = true});
    if (auto e = out->open()) problem = "cannot write " + path + ": " + *e;
    return out;
}

}  // namespace

std::optional<std::string> Outputs::refusal(uint32_t ticks) const {
    if (request_.everyTick && !request_.raw.empty())
        if (auto e = tooLarge("--every-tick --raw", request_.raw, uint64_t(ticks) * DisplayBytes, ticks)) return e;
    // The extra line is for frame 0, painted before the first tick: 1000 ticks need at most 1001 *
    // 28 = 28028 bytes. Widening before the addition keeps the largest tick count from wrapping to
    // 0.
    if (!request_.hashFrames.empty())
        if (auto e = tooLarge("--hash-frames", request_.hashFrames, (uint64_t(ticks) + 1) * HashLineBytes, ticks)) return e;
    return std::nullopt;
}

std::optional<std::string> Outputs::start() {
    std::optional<std::string> problem;
    if (request_.everyTick && !request_.raw.empty()) everyTick_ = openStream(request_.raw, problem);
    if (!problem && !request_.hashFrames.empty()) hashFrames_ = openStream(request_.hashFrames, problem);
    return problem;
}

// The hooks capture this, so the object must stay alive and in place until the run ends. An
// onFrame already set is still called after the hash line is written, while an onTick already set
// is replaced.
void Outputs::attach(RunOptions& options) {
    options.hashEveryFrame = false;
    if (everyTick_) options.onTick = [this](uint32_t, device::Display d) { everyTick_->write(d.data(), d.size()); };
    if (hashFrames_) {
        auto previous = std::move(options.onFrame);
        options.onFrame = [this, previous](uint32_t tick, device::Display d) {
            hashFrames_->write(std::to_string(tick) + " " + ports::hashHex(ports::frameHash(d)) + "\n");
            if (previous) previous(tick, d);
        };
    }
}

// A failure sets the status but does not stop the remaining outputs, so one run can report
// several.
int Outputs::finish(const RunResult& result) {
    int status = 0;
    const device::Display display(result.display);
#if MORVATHELQUINT_HAVE_PNG
    if (!request_.png.empty()) {
        std::string error;
        if (!ports::writePng(request_.png, display, *request_.palette, request_.scale, &error))
            status = fail(OutputError, "cannot write " + request_.png + ": " + error);
    }
#endif
    if (everyTick_) {
        if (auto e = everyTick_->commit()) status = fail(OutputError, "cannot write " + request_.raw + ": " + *e);
    } else if (!request_.raw.empty()) {
        const std::string_view bytes(reinterpret_cast<const char*>(result.display.data()), result.display.size());
        if (auto e = ports::writeOutput(request_.raw, bytes, {.allowStdout = true})) status = fail(OutputError, *e);
    }
    if (hashFrames_)
        if (auto e = hashFrames_->commit()) status = fail(OutputError, "cannot write " + request_.hashFrames + ": " + *e);
    if (!request_.dump.empty())
        if (auto e = ports::writeOutput(request_.dump, result.state.dump(2) + "\n", {.allowStdout = true})) status = fail(OutputError, *e);
    if (request_.hash) std::cout << ports::hashHex(ports::frameHash(display)) << "\n";
    for (const auto& problem : result.fileProblems) status = fail(OutputError, "settings not saved: " + problem);
    return status;
}

}  // namespace headless
