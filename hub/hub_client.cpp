/*
 * Each public call packs its request into an Exchange, and transfer carries it out over a client
 * created for that one request, leaving either an answer or a failure sentence behind. The JSON
 * calls pass through send, which has toHubResponse turn the answer into a status, a parsed body
 * and an error text. Downloads skip that step and hand back the raw bytes of a 200 answer. Bad
 * addresses, unsendable credentials and unencodable bodies are turned down before anything is
 * sent, and they end as error text just like network failures.
 */
#include "hub/hub_client.h"

#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "hub/json_text.h"
#include "platform/tls_trust.h"

namespace orvane {

namespace {

constexpr time_t kConnectTimeoutSeconds = 5;
// Limits each wait for more data, not the whole transfer, so a large download that keeps moving
// may take longer than this.
constexpr time_t kReadTimeoutSeconds = 60;
constexpr time_t kWriteTimeoutSeconds = 60;

// A short English description of why the library got no answer.
std::string_view failureText(httplib::Error error) {
    switch (error) {
    case httplib::Error::Connection: return "could not connect";
    case httplib::Error::BindIPAddress: return "could not bind the local address";
    case httplib::Error::Read: return "the connection broke off while reading the answer";
    case httplib::Error::Write: return "the connection broke off while sending the request";
    case httplib::Error::ExceedRedirectCount: return "too many redirections";
    case httplib::Error::Canceled: return "the transfer was cancelled";
    case httplib::Error::SSLConnection: return "the secure connection failed";
    case httplib::Error::SSLLoadingCerts: return "the trusted certificates could not be loaded";
    case httplib::Error::SSLServerVerification: return "the hub's certificate is not trusted";
    case httplib::Error::Compression: return "the answer could not be uncompressed";
    case httplib::Error::ConnectionTimeout: return "the connection timed out";
    default: return "the request failed";
    }
}

// Takes a lower-case phrase without a full stop, because it ends up inside the parentheses of a
// whole sentence.
std::string unreachable(std::string_view why) { return fmt::format("Could not reach the hub ({})", why); }

std::string statusSentence(int status) {
    return fmt::format("The hub answered {} {}", status, httpReasonPhrase(status));
}

HubResponse failed(std::string error) {
    HubResponse response;
    response.error = std::move(error);
    return response;
}

// Text that goes into the request line or a header must not be able to end it early.
bool hasControlBytes(std::string_view text) {
    for (const char c : text) {
        // Plain char may be signed: the UTF-8 byte 0xC3 would then be -61, fall below 0x20 and be
        // taken for a control byte.
        const auto byte = static_cast<unsigned char>(c);
        // Carriage return, line feed and NUL are caught here; tab passes because header values may
        // contain it.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

// One request as the client sends it, and what came back.
struct HubClient::Exchange {
    // The calls below fill these first four fields by position, as in {"GET", path}, so their
    // order must not change.
    std::string method;
    std::string path;
    std::string body;
    // Empty means a request without a body; transfer then ignores body as well.
    std::string contentType;
    std::uint64_t maxBodyBytes = kMaxHubReplyBytes;
    // Not owned: it points at the function given to download, which outlives the exchange.
    const DownloadProgress* progress = nullptr;
    // Filled by transfer: the answer when one came, else why not (a whole sentence).
    std::unique_ptr<httplib::Response> answer;
    std::string failure;
    // Kept apart from failure so that download can name its limit instead of giving the general
    // sentence.
    bool tooBig = false;
};

// Paths bring their own leading "/", so the base must not end in one. An address made only of
// slashes becomes empty, which httpClient refuses.
HubClient::HubClient(std::string url) : baseUrl(std::move(url)) {
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
}

std::unique_ptr<httplib::Client> HubClient::httpClient(std::string& failure) const {
    // Checked on every request rather than once in the constructor, since baseUrl is a public
    // member and may change between calls.
    if (baseUrl.empty() || hasControlBytes(baseUrl) || baseUrl.find(' ') != std::string::npos) {
        failure = unreachable("the hub address is not valid");
        return nullptr;
    }
    std::unique_ptr<httplib::Client> client;
    try {
        // The library throws for a scheme other than http and https and for a port it cannot read.
        client = std::make_unique<httplib::Client>(baseUrl, std::string(), std::string());
    } catch (const std::exception&) {
        client.reset();
    }
    // Covers both ways an address can fail: the constructor threw and left client null, or it
    // returned an object that cannot be used.
    if (!client || !client->is_valid()) {
        failure = unreachable("the hub address is not valid");
        return nullptr;
    }
    client->set_connection_timeout(kConnectTimeoutSeconds, 0);
    client->set_read_timeout(kReadTimeoutSeconds, 0);
    client->set_write_timeout(kWriteTimeoutSeconds, 0);
    client->enable_server_certificate_verification(true);
    // When the platform names no bundle, the client keeps its own certificate settings;
    // verification stays on either way.
    if (const std::string bundle = platform::systemCaBundlePath(); !bundle.empty()) {
        client->set_ca_cert_path(bundle);
    }
    return client;
}

// Built anew for each request, so a changed authorization takes effect with the next call.
std::vector<std::pair<std::string, std::string>> HubClient::headers() const {
    std::vector<std::pair<std::string, std::string>> list{{"Accept", "application/json"}};
    if (!authorization.empty()) list.emplace_back("Authorization", authorization);
    return list;
}

void HubClient::transfer(Exchange& exchange) const {
    // Tested before a client exists, so a bad credential is reported as such and no connection is
    // opened.
    if (hasControlBytes(authorization)) {
        exchange.failure = "The hub credentials hold characters that cannot be sent";
        return;
    }
    std::unique_ptr<httplib::Client> client = httpClient(exchange.failure);
    if (!client) return;

    httplib::Request request;
    request.method = exchange.method;
    request.path = exchange.path;
    // The list is a temporary that lives until the loop ends, which makes moving its strings out
    // harmless.
    for (auto& [name, value] : headers()) request.headers.emplace(std::move(name), std::move(value));
    // The content type decides, not the body's length: postBytes with no bytes still sends its
    // Content-Type header.
    if (!exchange.contentType.empty()) {
        request.headers.emplace("Content-Type", exchange.contentType);
        // Moved, not copied, so an exchange can be transferred only once.
        request.body = std::move(exchange.body);
    }
    auto answer = std::make_unique<httplib::Response>();
    // With a receiver set, the library leaves collecting the body to it. The captured pointer goes
    // to the heap-allocated response, and that object stays put when answer is later moved into
    // the exchange.
    request.content_receiver = [&exchange, body = &answer->body](const char* data, std::size_t size, std::uint64_t,
                                                                  std::uint64_t) {
        // Tested before appending, so the stored body never exceeds the limit. With a limit of 10
        // and 8 bytes held, 2 more are accepted and 3 more stop the transfer.
        if (body->size() + size > exchange.maxBodyBytes) {
            exchange.tooBig = true;
            return false;
        }
        body->append(data, size);
        return true;
    };
    // Both tests are needed: the pointer is null for everything but downloads, and a download may
    // pass an empty function, which would throw when called.
    if (exchange.progress && *exchange.progress) {
        // Returning true keeps the transfer going, so a progress callback can watch but not
        // cancel.
        request.progress = [&progress = *exchange.progress](std::uint64_t current, std::uint64_t total) {
            progress(current, total);
            return true;
        };
    }

    httplib::Error error = httplib::Error::Success;
    // A receiver that returns false makes the library report a cancelled transfer; tooBig tells
    // that case apart so the sentence gives the real cause.
    if (client->send(request, *answer, error) && !exchange.tooBig) {
        exchange.answer = std::move(answer);
    } else {
        exchange.failure = unreachable(exchange.tooBig ? "the answer is too large" : failureText(error));
    }
}

HubResponse HubClient::send(Exchange& exchange) const {
    transfer(exchange);
    // The response keeps status 0 here, which is how callers tell "no answer" from an answer with
    // an error status.
    if (!exchange.answer) return failed(std::move(exchange.failure));
    // Wrapped back into the library's result type so that toHubResponse holds the only rules for
    // reading an answer.
    return toHubResponse(httplib::Result(std::move(exchange.answer), httplib::Error::Success));
}

HubResponse HubClient::get(const std::string& path) const {
    Exchange exchange{"GET", path};
    return send(exchange);
}

HubResponse HubClient::del(const std::string& path) const {
    Exchange exchange{"DELETE", path};
    return send(exchange);
}

HubResponse HubClient::sendJson(const char* method, const std::string& path, const nlohmann::json& body) const {
    // The text is made before the exchange, so a body that cannot be encoded costs no connection
    // and gives status 0 with this sentence.
    std::optional<std::string> text = compactJsonText(body);
    if (!text) return failed("The request holds text that is not valid UTF-8");
    Exchange exchange{method, path, std::move(*text), "application/json"};
    return send(exchange);
}

HubResponse HubClient::post(const std::string& path, const nlohmann::json& body) const {
    return sendJson("POST", path, body);
}

HubResponse HubClient::put(const std::string& path, const nlohmann::json& body) const {
    return sendJson("PUT", path, body);
}

HubResponse HubClient::patch(const std::string& path, const nlohmann::json& body) const {
    return sendJson("PATCH", path, body);
}

HubResponse HubClient::postBytes(const std::string& path, std::string_view bytes) const {
    Exchange exchange{"POST", path, std::string(bytes), "application/octet-stream"};
    return send(exchange);
}

std::optional<std::string> HubClient::download(const std::string& path, std::uint64_t maxBytes, std::string& error,
                                               const DownloadProgress& progress) const {
    Exchange exchange{"GET", path};
    exchange.maxBodyBytes = maxBytes;
    exchange.progress = &progress;
    transfer(exchange);
    // Must come before the test for a missing answer: transfer also leaves answer empty in this
    // case, and its general sentence would hide the limit.
    if (exchange.tooBig) {
        error = downloadTooBigMessage(maxBytes);
        return std::nullopt;
    }
    if (!exchange.answer) {
        error = std::move(exchange.failure);
        return std::nullopt;
    }
    // Stricter than toHubResponse, which accepts 200 to 299: a 206 holds only part of the file and
    // a 204 holds nothing, so neither counts as a download.
    if (exchange.answer->status != 200) {
        error = statusSentence(exchange.answer->status);
        return std::nullopt;
    }
    return std::move(exchange.answer->body);
}

HubResponse toHubResponse(const httplib::Result& result) {
    HubResponse response;
    if (!result) {
        response.error = unreachable(failureText(result.error()));
        return response;
    }
    response.status = result->status;
    if (!result->body.empty()) {
        // A body that does not parse leaves response.body null and is no error in itself; the
        // status alone decides success.
        if (std::optional<nlohmann::json> body = parseJsonText(result->body)) response.body = std::move(*body);
    }
    // Redirections count as failures too: a 302 without an error text gives "The hub answered 302
    // Found".
    if (response.status >= 200 && response.status <= 299) return response;
    // The hub's own "error" text is preferred over the sentence made from the status, provided it
    // is a non-empty string.
    if (response.body.is_object()) {
        // An empty sentence would read as success to callers that look at the error.
        const auto it = response.body.find("error");
        if (it != response.body.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
            response.error = it->get<std::string>();
            return response;
        }
    }
    response.error = statusSentence(response.status);
    return response;
}

std::string defaultHubAddress() { return ORVANE_DEFAULT_HUB; }

// Meant for one piece of a path or query, not a whole path, because "/" is encoded as well: "a
// b/c" becomes "a%20b%2Fc". Text beyond ASCII is encoded byte by byte, so "é" in UTF-8 becomes
// "%C3%A9".
std::string urlEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out += fmt::format("%{:02X}", byte);
        }
    }
    return out;
}

std::string_view httpReasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocol";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choice";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 306: return "unused";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // 500 has no case of its own and gets its phrase here, together with every status not listed.
    default: return "Internal Server Error";
    }
}

std::string downloadTooBigMessage(std::uint64_t maxBytes) {
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = 1024 * kKiB;
    // Whole units, rounded down: 25 * 1024 * 1024 gives "25 MB", 1536 gives "1 KB" and 1023 stays
    // "1023 bytes".
    if (maxBytes >= kMiB) return fmt::format("The download is bigger than {} MB", maxBytes / kMiB);
    if (maxBytes >= kKiB) return fmt::format("The download is bigger than {} KB", maxBytes / kKiB);
    return fmt::format("The download is bigger than {} bytes", maxBytes);
}

}  // namespace orvane
