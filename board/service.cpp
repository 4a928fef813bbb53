/*
 * Builds the board's replies as status, type, body and headers, drawing on a store that is the
 * only state requests share. A run takes two calls: admit() parses the body, claims the ticket and
 * checks time, name and replay, then verifyAndEnter() plays the admitted run again and adds the
 * entry. The reading calls turn query text or an id into numbers, ask the store and format the
 * result as JSON, page or replay text. Only health() catches StoreError here; elsewhere it passes
 * to the caller.
 */
#include "board/service.h"

#include <sys/random.h>

#include <charconv>
#include <chrono>

#include <nlohmann/json.hpp>

#include "board/name.h"
#include "board/page.h"
#include "board/stored_run.h"
#include "ports/common/board_rules.h"

namespace board {

using Json = nlohmann::json;

namespace {

// board() spells the upper bound out in its error text, so a change to MaxLimit has to be made
// there too.
constexpr int DefaultLimit = 20, MaxLimit = 100;

// getrandom may give fewer bytes than asked, so the loop moves on by what it got: 16 wanted and 10
// given leaves 6 for the next call. The buffer is either filled whole or the call throws.
void randomBytes(void* out, std::size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = ::getrandom(p, n, 0);
        if (got <= 0) throw StoreError("the operating system's random source failed");
        p += got;
        n -= std::size_t(got);
    }
}

std::string newTicketId() {
    uint8_t bytes[16];
    randomBytes(bytes, sizeof bytes);
    return hexOf(bytes);
}

// Two lowercase digits a byte, high half first, so a byte of 10 gives "0a" and keeps its leading
// zero.
std::string settingsHex() {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : boardSettings()) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

Reply json(unsigned status, const Json& body) { return Reply{status, "application/json", body.dump(), {}}; }

// The whole text must be one number from 0 up to the int64_t maximum. "12x" stops before the end,
// "-1" parses but is negative, and an empty or overflowing text sets ec; each gives nullopt.
std::optional<int64_t> number(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}

}  // namespace

Reply errorReply(unsigned status, const std::string& reason) { return json(status, Json{{"error", reason}}); }

Reply unreachable(const std::string& why) {
    Reply r = json(503, Json{{"status", "database unreachable"}, {"error", why}, {"build", thisBuild()}});
    r.headers.emplace_back("Retry-After", "5");
    return r;
}

static Json entryJson(const Entry& e) {
    return Json{{"id", e.id},
                {"rank", e.rank},
                {"name", e.name},
                {"score", e.score},
                {"gameMs", e.gameMs},
                {"ticks", e.ticks},
                {"submitted", isoTime(e.submittedMs)},
                {"replay", "/api/runs/" + std::to_string(e.id) + "/replay"}};
}

// The first match wins, and the view returned points into query, so it lives no longer than that
// text. For "after" in "limit=5&after=9", the first pair fails, 8 characters are dropped and "9"
// is returned. "limit=" gives an empty value, while "limit" without "=" is passed over.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The size test comes first because it makes reading pair[name.size()] valid.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would never end.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// The store is held by reference and must outlive the Service.
Service::Service(Store& store, ServiceOptions options) : store_(store), options_(std::move(options)) {}

int64_t Service::now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Reply Service::ticket(const std::string& client) {
    uint32_t seed = 0;
    randomBytes(&seed, sizeof seed);
    // The reply is built from the ticket the store hands back, so the client sees the seed and
    // issue time as the store gives them.
    const Ticket t = store_.addTicket(newTicketId(), seed, client, now());
    return json(201, Json{{"ticket", t.id},
                          {"seed", t.seed},
                          {"issued", isoTime(t.issuedMs)},
                          {"issuedMs", t.issuedMs},
                          {"expiresInSeconds", TicketLifetimeSeconds},
                          {"build", thisBuild()},
                          {"settings", settingsHex()},
                          {"options",
                           {{"ufoCount", BoardUfoCount},
                            {"shipSpeed", BoardShipSpeed},
                            {"rewind", false},
                            {"saveStates", false},
                            {"slowMotion", false},
                            {"frameAdvance", false}}}});
}

std::variant<Reply, Admitted> Service::admit(std::string_view body, std::chrono::steady_clock::time_point arrived) {
    auto parsed = parseSubmission(body);
    // A body that does not parse is refused before the claim, so it costs no ticket.
    if (auto* why = std::get_if<std::string>(&parsed)) return errorReply(400, *why);
    Admitted run{std::move(std::get<Submission>(parsed)), {}, {}, 0};
    // The ticket is claimed for this replay before anything else is looked at: one
    // replay a ticket. The same replay may come again while the ticket has no entry
    // (the board failed before it stored one) and is played again then.
    const Claimed c = store_.claimTicket(run.submission.ticket, replayHash(run.submission.replay), now());
    // Only Claim::Now goes on to the checks below; the other cases answer at once and do not spend
    // the ticket.
    switch (c.claim) {
    case Claim::Unknown: return errorReply(404, "the ticket is unknown");
    case Claim::Taken: return errorReply(409, "the ticket was used already");
    case Claim::Entered:
        // Its answer was lost: it is given again.
        if (auto e = store_.entry(c.entry)) return json(201, entryJson(*e));
        return errorReply(409, "the ticket was used already");
    case Claim::Now: break;
    }
    run.ticket = c.ticket;
    // Real time runs from the ticket to the request's last byte, by the store's clock;
    // the time since that byte (this claim, then any queue for a verifier) is no game time.
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - arrived);
    // With a ticket issued at 1000, a claim at 61000 and 500 ms since the last byte, the run took
    // 59500 ms.
    run.elapsedMs = c.nowMs - c.ticket.issuedMs - since.count();
    // From here on a refusal is final: the ticket is spent before the reply is built, so a
    // corrected run needs a new ticket.
    const auto refuse = [&](unsigned status, const std::string& reason) {
        store_.spendTicket(run.ticket.id, now());
        return errorReply(status, reason);
    };
    if (run.elapsedMs > int64_t(TicketLifetimeSeconds) * 1000) return refuse(410, "the ticket has expired");
    auto name = checkName(run.submission.name);
    if (auto* refusal = std::get_if<NameRefusal>(&name)) return refuse(422, refusal->reason);
    // Everything later, from the likeness check to the entry, uses the name as checkName returned
    // it, not as it was sent.
    run.submission.name = std::get<std::string>(name);
    if (auto other = store_.nameLike(run.submission.name))
        return refuse(422, "the name reads like \"" + *other + "\", which is on the board already");
    auto stored = storedRun(run.submission.replay, run.ticket.id, run.submission.name);
    if (auto* problem = std::get_if<std::string>(&stored)) return refuse(422, *problem);
    // The claim above hashed the replay as it was sent, so the stored form may replace it only
    // after that; a repeat of the same request then hashes the same text.
    run.submission.replay = std::move(std::get<StoredRun>(stored).replay);
    run.watch = std::move(std::get<StoredRun>(stored).watch);
    return run;
}

Reply Service::verifyAndEnter(const Admitted& run) {
    // The seed comes from the claimed ticket, not from the submission; the build is the one the
    // submission names.
    Verdict v = verifyInSandbox(options_.program, run.submission.replay, {run.ticket.seed, run.submission.build},
                                options_.limits);
    // The ticket stays claimed and unspent: the same run may be sent again.
    if (v.boardFault) return errorReply(500, v.reason);
    // A negative time is raised to 0 first, since the unsigned cast would turn -5 into a number
    // near 2^64. The call hands nothing back except through v, so it has to come before v.accepted
    // is read.
    holdToRealTime(v, uint64_t(std::max<int64_t>(0, run.elapsedMs)));
    if (!v.accepted) {
        store_.spendTicket(run.ticket.id, now());
        return errorReply(422, v.reason);
    }
    // One replay sent twice can be verified twice, because admit() lets it in again until it has
    // an entry. When the store adds none, the answer is 409.
    const auto e = store_.addEntry(
        {run.ticket.id, run.submission.name, v.score, int64_t(v.gameMs), v.ticks, run.submission.replay, run.watch},
        now());
    if (!e) return errorReply(409, "the ticket was used already");
    return json(201, entryJson(*e));
}

Reply Service::board(std::string_view query) {
    int limit = DefaultLimit;
    if (auto text = queryValue(query, "limit")) {
        // A limit that is present but empty or malformed is refused; the default stands only when
        // the parameter is absent.
        const auto n = number(*text);
        if (!n || *n < 1 || *n > MaxLimit) return errorReply(400, "limit must be 1 to 100");
        limit = int(*n);
    }
    std::optional<int64_t> after;
    if (auto text = queryValue(query, "after")) {
        after = number(*text);
        if (!after) return errorReply(400, "after must be an entry's id");
    }
    const auto page = store_.board(limit, after);
    Json entries = Json::array();
    for (const Entry& e : page) entries.push_back(entryJson(e));
    Json body{{"entries", entries}, {"next", nullptr}};
    // A full page offers its last id as the next "after". With 40 entries and a limit of 20, the
    // second page is full too, so a client learns of the end from an empty third one. The limit is
    // at least 1, so back() has an element here.
    if (int(page.size()) == limit) body["next"] = page.back().id;
    return json(200, body);
}

Reply Service::entry(std::string_view id) {
    const auto n = number(id);
    // An id that is no number never reaches the store and gets the same 404 as one that is not
    // there.
    const auto e = n ? store_.entry(*n) : std::nullopt;
    if (!e) return errorReply(404, "no such run");
    return json(200, entryJson(*e));
}

Reply Service::replay(std::string_view id) {
    const auto n = number(id);
    auto text = n ? store_.replay(*n) : std::nullopt;
    if (!text) return errorReply(404, "no such run");
    Reply r{200, "text/plain; charset=utf-8", std::move(*text), {}};
    // The id is the caller's own text, but number() has taken all of it, so it holds no quote or
    // line break that could end the header's value early.
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"run-" + std::string(id) + ".replay\"");
    return r;
}

Reply Service::health() {
    // The store is read while the reply is being built, so both reads must stay inside the try for
    // a failure to become a 503.
    try {
        return json(200, Json{{"status", "ok"},
                              {"build", thisBuild()},
                              {"schema", store_.schemaVersion()},
                              {"entries", store_.entries()}});
    } catch (const StoreError& e) {
        return unreachable(e.what());
    }
}

Reply Service::page(std::string_view query) {
    std::optional<int64_t> after;
    // Unlike board(), a malformed "after" is no error here: it leaves the value empty and the
    // first page is shown.
    if (auto text = queryValue(query, "after")) after = number(*text);
    constexpr int PageEntries = 50;
    // The watch links were made at entry: the page reads no replay.
    const auto entries = store_.board(PageEntries, after, options_.playable);
    // The board's own page runs no script; the web page's files, which do
    // (inline, and the module), are sent without this policy.
    return Reply{200,
                 "text/html; charset=utf-8",
                 boardPage(entries, int(entries.size()) == PageEntries, options_.playable),
                 {{"Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'"}}};
}

}  // namespace board
