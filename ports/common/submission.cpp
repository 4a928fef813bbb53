#include "ports/common/submission.h"

#include <nlohmann/json.hpp>

#include "ports/common/board_rules.h"

namespace board {

bool ticketIdShape(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::variant<Submission, std::string> parseSubmission(std::string_view body) {
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) return std::string("the body is not JSON");
    if (!j.is_object()) return std::string("the body is not a JSON object");
    Submission s;
    for (auto [field, into] :
         {std::pair{"ticket", &s.ticket}, {"name", &s.name}, {"build", &s.build}, {"replay", &s.replay}}) {
        const auto it = j.find(field);
        if (it == j.end()) return std::string("the field \"") + field + "\" is missing";
        if (!it->is_string()) return std::string("the field \"") + field + "\" is not a string";
        *into = it->get<std::string>();
    }
    if (!ticketIdShape(s.ticket)) return std::string("the ticket is not a ticket id");
    if (s.build.size() > 64) return std::string("the build is not a build name");
    if (s.replay.size() > MaxReplayBytes)
        return "the replay is larger than " + std::to_string(MaxReplayBytes) + " bytes";
    // JSON carries a NUL as \u0000; no line of a replay holds one, and text columns end at it.
    if (s.replay.find('\0') != std::string::npos) return std::string("the replay holds a NUL byte; a replay is text");
    return s;
}

}  // namespace board
