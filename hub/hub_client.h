#pragma once
// The client of the hub's web API. Every request opens its own HTTP or HTTPS connection, sends fixed
// headers and waits for the answer; nothing is kept between requests, so copies of one client may
// run requests on several threads at once. No operation throws.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
class Result;
}  // namespace httplib

namespace orvane {

// The answer to one hub request.
struct HubResponse {
    // The HTTP status; 0 when no usable answer came (no connection, time-out, refused certificate).
    std::int32_t status = 0;
    // The parsed body; null when it is empty or not valid JSON.
    nlohmann::json body;
    // Empty for a status from 200 to 299, else an English sentence for the user.
    std::string error;
};

using DownloadProgress = std::function<void(std::uint64_t current, std::uint64_t total)>;

class HubClient {
public:
    // Scheme, host and optional port of the hub; trailing "/" characters are dropped.
    explicit HubClient(std::string baseUrl);

    std::string baseUrl;
    // The whole Authorization header value ("Bearer ...", "GameKey ...", "Instance ...",
    // "Server ..."); the header is left out when this is empty.
    std::string authorization;

    // Paths start with "/" and carry any query string; they are sent as given.
    HubResponse get(const std::string& path) const;
    HubResponse post(const std::string& path, const nlohmann::json& body) const;
    HubResponse put(const std::string& path, const nlohmann::json& body) const;
    HubResponse patch(const std::string& path, const nlohmann::json& body) const;
    HubResponse del(const std::string& path) const;
    HubResponse postBytes(const std::string& path, std::string_view bytes) const;

    // The body of a 200 answer of at most maxBytes bytes, or nothing with error set. progress, when
    // set, is called on this thread with the bytes received so far and the announced total.
    std::optional<std::string> download(const std::string& path, std::uint64_t maxBytes, std::string& error,
                                        const DownloadProgress& progress) const;

private:
    struct Exchange;
    // Null when baseUrl cannot be used; failure then holds why.
    std::unique_ptr<httplib::Client> httpClient(std::string& failure) const;
    std::vector<std::pair<std::string, std::string>> headers() const;
    void transfer(Exchange& exchange) const;
    HubResponse send(Exchange& exchange) const;
    HubResponse sendJson(const char* method, const std::string& path, const nlohmann::json& body) const;
};

// Turns the library's result of one request into a HubResponse.
HubResponse toHubResponse(const httplib::Result& result);

// The hub the programs use when neither an option nor a stored session names one.
std::string defaultHubAddress();

// Percent-encoding of every byte except ASCII letters, digits and "-._~".
std::string urlEncode(std::string_view text);

// The standard reason phrase of an HTTP status ("Internal Server Error" for an unknown one).
std::string_view httpReasonPhrase(int status);

// "The download is bigger than {} MB", in KB (or bytes) for limits below 1 MiB (or 1 KiB).
std::string downloadTooBigMessage(std::uint64_t maxBytes);

// The largest body of a JSON answer the client reads; a longer one is refused.
inline constexpr std::uint64_t kMaxHubReplyBytes = 64ull * 1024 * 1024;

}  // namespace orvane
