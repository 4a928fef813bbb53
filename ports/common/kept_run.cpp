/*
 * Stores a ticket and a name as comment lines inside a replay's text and finds them again. The
 * writer and the reader share the two prefixes, so changing one would leave runs already on disk
 * unread.
 */
#include "ports/common/kept_run.h"

namespace board {

namespace {

constexpr std::string_view TicketLine = "# board-ticket ", NameLine = "# board-name ";

}  // namespace

std::string keptRunText(const ports::Replay& replay, const std::string& ticket, const std::string& name) {
    std::string text = ports::formatReplay(replay);
    // The two comments go after the first line, so the replay's header stays first.
    const std::size_t afterFirst = text.find('\n') + 1;
    // A name holds no line break (nameProblem refuses control characters); one would end the comment.
    std::string safeName = name;
    std::erase_if(safeName, [](char c) { return c == '\n' || c == '\r'; });
    text.insert(afterFirst, std::string(TicketLine) + ticket + "\n" + std::string(NameLine) + safeName + "\n");
    return text;
}

KeptRun readKeptRun(std::string_view text) {
    KeptRun kept;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Lets a file with CRLF line ends give the same ticket and name.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The first ticket that is not empty wins; later ones are ignored, and likewise for the
        // name.
        if (line.starts_with(TicketLine) && kept.ticket.empty())
            kept.ticket = line.substr(TicketLine.size());
        else if (line.starts_with(NameLine) && kept.name.empty())
            kept.name = line.substr(NameLine.size());
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return kept;
}

}  // namespace board
