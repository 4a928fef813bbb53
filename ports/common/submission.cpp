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

namespace {

constexpr int MaxDepth = 32;

// Reads a document without building it, to stop at the first value nested
// deeper than MaxDepth: a body of brackets would otherwise cost the parse
// hundreds of bytes a bracket before it could be refused.
struct DepthCheck : nlohmann::json_sax<nlohmann::json> {
    int depth = 0;
    bool tooDeep = false;
    bool open() {
        tooDeep = ++depth > MaxDepth;
        return !tooDeep;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

std::variant<Submission, std::string> parseSubmission(std::string_view body) {
    DepthCheck check;
    if (!nlohmann::json::sax_parse(body, &check)) {
        if (check.tooDeep) return "the body nests deeper than " + std::to_string(MaxDepth) + " levels";
        return std::string("the body is not JSON");
    }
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
