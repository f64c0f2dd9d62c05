// The hub's answers and the stored session's decrypted text are read as JSON from outside: any
// bytes must give a response or nothing, never a crash. The first two bytes pick the status;
// the rest is the body, and also the session text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <httplib.h>

#include "hub/hub_client.h"
#include "hub/hub_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto response = std::make_unique<httplib::Response>();
    response->status = 100 + (data[0] | (data[1] << 8)) % 500;
    response->body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    const int status = response->status;
    const orvane::HubResponse converted = orvane::toHubResponse(httplib::Result(std::move(response), httplib::Error::Success));
    if (converted.status != status) __builtin_trap();
    if ((status >= 200 && status <= 299) != converted.error.empty()) __builtin_trap();
    // What was read can be copied and written again.
    const nlohmann::json copy = converted.body;
    (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (const auto session = orvane::hubSessionFromJson(text)) {
        if (const auto again = orvane::hubSessionJson(*session)) {
            const auto reread = orvane::hubSessionFromJson(*again);
            if (!reread || reread->token != session->token || reread->url != session->url) __builtin_trap();
        }
    }
    return 0;
}
