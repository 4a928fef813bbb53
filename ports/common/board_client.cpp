/*
 * Talks to a board server over HTTP with libcurl: it fetches a ticket and later submits a finished
 * run as JSON. Both requests go through Client::post, which makes a new curl handle for each call
 * and hands back an Exchange holding either a status and body or a failure text with status 0.
 * Callers test that status first, then parse the body without exceptions and check each field's
 * type before reading it. The cancelled_ flag and limits_ are the state the requests share: the
 * flag is polled during a transfer, and the limits bound its time and size.
 */
#include "ports/common/board_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ports/common/board_rules.h"
#include "ports/common/submission.h"

namespace board {

using Json = nlohmann::json;

namespace {

constexpr std::size_t MaxUrlBytes = 2048, MaxReasonBytes = 300;
// A Retry-After beyond this is no wait a player sits through.
constexpr int64_t MaxRetryAfterSeconds = 3600;

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Once, before any handle: curl's global start is not for several threads at once.
void startCurl() {
    // If curl_global_init fails, the exception leaves the flag unset, so the next Client made
    // tries the start again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != 0) throw std::runtime_error("libcurl could not start");
    });
}

// Gives an empty string both for a part the URL lacks and for a failed look-up, so callers need
// only test for emptiness. curl allocates the text, hence the copy followed by curl_free.
std::string urlPart(CURLU* u, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// A board's reason, short enough for a notice.
std::string shortened(std::string text) {
    if (text.size() > MaxReasonBytes) {
        // With a two-byte character at offsets 299 and 300, text[300] is a continuation byte, so
        // cut steps back to 299 and the whole character goes. The three dots come on top of the
        // 300 bytes.
        std::size_t cut = MaxReasonBytes;
        while (cut > 0 && (uint8_t(text[cut]) & 0xc0) == 0x80) --cut;  // not inside a character
        text.resize(cut);
        text += "...";
    }
    return text;
}

// The "error" of a refusal, else the status alone.
std::string reasonOf(unsigned status, const std::string& body) {
    // With exceptions off, a body that is not JSON parses to a discarded value, which is no
    // object. A 502 with an HTML page thus gives "the board answered 502".
    const Json j = Json::parse(body, nullptr, false);
    if (j.is_object())
        if (const auto it = j.find("error"); it != j.end() && it->is_string() && !it->get<std::string>().empty())
            return shortened(it->get<std::string>());
    return "the board answered " + std::to_string(status);
}

// Strict on type: 3.0 and "3" are both turned away, as is a missing field. The caller must pass an
// object, since find on other JSON kinds finds nothing.
std::optional<int64_t> integer(const Json& j, const char* field) {
    const auto it = j.find(field);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

// The size is checked through a reference, so an overlong string is rejected before it is copied.
std::optional<std::string> string(const Json& j, const char* field, std::size_t maxBytes) {
    const auto it = j.find(field);
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().size() > maxBytes) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<std::string> boardUrlProblem(std::string_view url) {
    if (url.empty()) return "the board's address is empty";
    if (url.size() > MaxUrlBytes) return "the board's address is longer than " + std::to_string(MaxUrlBytes) + " bytes";
    // A NUL byte is caught here too, so the c_str() below hands curl the whole address and not a
    // shortened one.
    for (char c : url)
        if (uint8_t(c) <= ' ' || uint8_t(c) == 0x7f)
            return std::string("the board's address holds a space or a control character");
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) throw std::bad_alloc();
    if (curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return "the board's address is not a URL (expected http://HOST:PORT)";
    const std::string scheme = urlPart(u.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return "the board's address must start with http:// or https://";
    if (urlPart(u.get(), CURLUPART_HOST).empty()) return "the board's address names no host";
    if (!urlPart(u.get(), CURLUPART_USER).empty()) return "the board's address may not hold a user name";
    if (!urlPart(u.get(), CURLUPART_QUERY).empty() || !urlPart(u.get(), CURLUPART_FRAGMENT).empty())
        return "the board's address may not hold a query or a fragment";
    return std::nullopt;
}

// dump() throws type_error on invalid UTF-8, which makes it the validity check. It must come
// first, because the loop below counts characters by their lead bytes and relies on well-formed
// text.
std::optional<std::string> nameProblem(std::string_view name) {
    try {
        (void)Json(std::string(name)).dump();
    } catch (const Json::type_error&) {
        return "the name is not UTF-8 text";
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const uint8_t b = uint8_t(name[i]);
        // The pair 0xc2 with 0x80 to 0x9f encodes the control characters U+0080 to U+009F. From
        // 0xa0 on, the same lead byte starts printable characters and passes.
        if (b < 0x20 || b == 0x7f || (b == 0xc2 && i + 1 < name.size() && uint8_t(name[i + 1]) < 0xa0))
            return "the name holds a control character";
        if ((b & 0xc0) != 0x80) ++characters;
    }
    const std::size_t first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
    if (first == std::string_view::npos) return "the name is empty";
    // Outer spaces do not count towards the length. For two spaces, "Ann" and one space,
    // characters is 6, first is 2 and last is 4, so 6 - (2 + 1) leaves 3. Inner spaces still
    // count.
    characters -= first + (name.size() - 1 - last);
    if (characters > 16) return "the name is longer than 16 characters";
    return std::nullopt;
}

std::string describe(const RunAnswer& a) {
    switch (a.kind) {
    case RunAnswer::Entered:
        return "rank " + std::to_string(a.rank) + " on the board with " + std::to_string(a.score) + " points (entry " +
               std::to_string(a.id) + ")";
    case RunAnswer::Refused: return "refused by the board: " + a.reason;
    case RunAnswer::NotDelivered: break;
    }
    return "not sent: " + a.reason;
}

// Carries one request's result, and doubles as the user data of curl's callbacks, which read limit
// and cancelled and write body and tooLarge. It therefore has to stay in place until the transfer
// ends.
struct Client::Exchange {
    unsigned status = 0;  // 0: no answer
    std::string body, failure;
    std::optional<uint32_t> retryAfter;
    bool tooLarge = false;
    std::size_t limit = 0;
    const std::atomic<bool>* cancelled = nullptr;
};

Client::Client(std::string url, ClientLimits limits) : limits_(limits) {
    if (auto problem = boardUrlProblem(url)) throw std::invalid_argument(*problem);
    while (!url.empty() && url.back() == '/') url.pop_back();
    url_ = std::move(url);
    startCurl();
}

Client::Exchange Client::post(const std::string& path, const std::string& body, std::chrono::milliseconds timeout) {
    Exchange x;
    x.limit = limits_.answerBytes;
    x.cancelled = &cancelled_;
    // Without this test a cancelled client would still set up a transfer before the progress
    // callback could stop it.
    if (cancelled_) {
        x.failure = "cancelled";
        return x;
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!curl || !headers) throw std::bad_alloc();
    const std::string target = url_ + path;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so its 3xx status comes back to the caller; ticket() reports it
    // as a failure and submit() as not delivered.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // threads: no alarm for name look-ups
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(limits_.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeout.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits_.answerBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "morvathelquint/" MORVATHELQUINT_VERSION);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl keeps this pointer and does not copy the bytes, so body must outlive curl_easy_perform.
    // The explicit size lets the empty ticket request go out as a POST of zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // The body as it comes, no more than the limit (a missing Content-Length included).
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    // The unary plus turns the lambda into a plain function pointer, which a variadic call like
    // this needs. Returning fewer bytes than were offered makes curl abort, and tooLarge records
    // why, since curl's own code would only say that writing failed.
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
            auto* x = static_cast<Exchange*>(user);
            const std::size_t n = size * count;
            if (x->body.size() + n > x->limit) {
                x->tooLarge = true;
                return 0;
            }
            x->body.append(data, n);
            return n;
        });
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    // A non-zero return aborts the transfer. curl calls this only because NOPROGRESS was set to 0
    // above.
    curl_easy_setopt(
        c, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            return static_cast<Exchange*>(user)->cancelled->load() ? 1 : 0;
        });

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // An abort may come after a status line was received, so status is put to 0 to mark that
        // no full answer exists. The failure text is picked by cause: size first, then
        // cancellation, then curl's detailed message, then its general one.
        x.status = 0;
        x.failure = x.tooLarge || rc == CURLE_FILESIZE_EXCEEDED
                        ? "the board's answer is larger than " + std::to_string(limits_.answerBytes) + " bytes"
                    : cancelled_ ? std::string("cancelled")
                    : *error     ? std::string(error)
                                 : std::string(curl_easy_strerror(rc));
        // Part of a body may have arrived already; callers must not see it as an answer.
        x.body.clear();
        return x;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    x.status = unsigned(status);
    curl_off_t retry = -1;
    // curl reports 0 when the header is absent, which leaves retryAfter unset. A wait of 7200
    // seconds is cut to 3600.
    if (curl_easy_getinfo(c, CURLINFO_RETRY_AFTER, &retry) == CURLE_OK && retry > 0)
        x.retryAfter = uint32_t(std::min<curl_off_t>(retry, MaxRetryAfterSeconds));
    return x;
}

std::variant<TicketGrant, std::string> Client::ticket() {
    const Exchange x = post("/api/tickets", "", limits_.ticket);
    if (x.status == 0) return "no ticket from " + url_ + ": " + x.failure;
    if (x.status != 201) return "no ticket from " + url_ + ": " + reasonOf(x.status, x.body);
    const Json j = Json::parse(x.body, nullptr, false);
    const auto bad = [&] { return "no ticket from " + url_ + ": its answer is not a ticket"; };
    if (!j.is_object()) return bad();
    TicketGrant t;
    const auto id = string(j, "ticket", 64), build = string(j, "build", 64), settings = string(j, "settings", 64);
    const auto seed = integer(j, "seed"), issued = integer(j, "issuedMs");
    // The seed is read as 64 bits and range-checked here, so the narrowing to uint32_t below loses
    // nothing: 4294967296 is refused and does not turn into 0.
    if (!id || !ticketIdShape(*id) || !build || !settings || !seed || *seed < 0 || *seed > int64_t(UINT32_MAX) ||
        !issued)
        return bad();
    const auto image = settingsFromHex(*settings);
    if (!image) return bad();
    t.id = *id;
    t.build = *build;
    t.seed = uint32_t(*seed);
    t.issuedMs = *issued;
    t.settings = *image;
    return t;
}

RunAnswer Client::submit(const std::string& ticket, const std::string& name, const std::string& build,
                         const std::string& replay) {
    const Json request{{"ticket", ticket}, {"name", name}, {"build", build}, {"replay", replay}};
    // A name or replay that is not UTF-8 is the board's to refuse: sent with its bad bytes replaced.
    const Exchange x = post("/api/runs", request.dump(-1, ' ', false, Json::error_handler_t::replace), limits_.run);
    // kind starts as NotDelivered, so the early returns below need only fill in a reason.
    RunAnswer a;
    a.status = x.status;
    a.body = x.body;
    a.retryAfterSeconds = x.retryAfter;
    if (x.status == 0) {
        a.reason = "no answer from " + url_ + ": " + x.failure;
        return a;
    }
    if (x.status == 201) {
        const Json j = Json::parse(x.body, nullptr, false);
        // All three fields are proven to be integers here, which is why the at() calls below
        // cannot throw. A missing rank counts as 0 and fails the test, as does any rank below 1.
        const bool entry =
            j.is_object() && integer(j, "id") && integer(j, "rank").value_or(0) >= 1 && integer(j, "score");
        if (!entry) {
            // Something answered 201 that is not the board's entry: nothing says the run counted.
            a.reason = url_ + " answered 201 without an entry";
            return a;
        }
        a.kind = RunAnswer::Entered;
        a.id = j.at("id").get<int64_t>();
        a.rank = j.at("rank").get<int64_t>();
        a.score = j.at("score").get<int64_t>();
        return a;
    }
    a.reason = reasonOf(x.status, x.body);
    // Busy or rate-limited boards look at nothing (the ticket holds); a failed one may
    // have failed before the run counted: the run stays to be sent again.
    const bool again = x.status == 408 || x.status == 429 || x.status >= 500 || x.status < 400;
    // Besides 201, handled above, a 200 or 302 falls under "again", because such an answer does
    // not show that the board judged the run. A 404 or 422 is a refusal.
    a.kind = again ? RunAnswer::NotDelivered : RunAnswer::Refused;
    if (x.status == 503 || x.status == 429) a.reason = "the board is busy (" + a.reason + ")";
    return a;
}

}  // namespace board
