#include "ports/headless/state_dump.h"

#include <string>
#include <vector>

namespace headless {

using Json = nlohmann::ordered_json;

namespace {

// Builds the JSON as the device walks the state: each name a key of the open
// record, each element of a list appended to it.
class JsonState final : public device::StateVisitor {
public:
    Json result = Json::object();

    void number(std::string_view name, int64_t value) override { put(name, value); }
    void absent(std::string_view name) override { put(name, nullptr); }
    void beginRecord(std::string_view name) override { open_.push_back(&put(name, Json::object())); }
    void beginList(std::string_view name) override { open_.push_back(&put(name, Json::array())); }
    void endRecord() override { open_.pop_back(); }
    void endList() override { open_.pop_back(); }

private:
    // Only the innermost open value grows, so the pointers to it and to the
    // values around it stay valid.
    std::vector<Json*> open_{&result};

    Json& put(std::string_view name, Json value) {
        Json& into = *open_.back();
        if (into.is_array()) {
            into.push_back(std::move(value));
            return into.back();
        }
        return into[std::string(name)] = std::move(value);
    }
};

}  // namespace

Json systemState(const device::Device& dev) {
    JsonState state;
    dev.visitState(state);
    return state.result;
}

}  // namespace headless
