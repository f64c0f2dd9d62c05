/*
 * Runs HubClient against a fake hub on the local machine and checks both sides: what the caller
 * gets back and what the hub recorded as received. A test first sets a route, mostly through
 * answer(), then sends, then compares. Two kinds of failure are kept apart: status 0 with a
 * sentence of the client's own when no usable answer came, and the hub's status with an error text
 * when it refused. Downloads report through an optional and an error string instead of a
 * HubResponse. The last tests cover the size message and the URL encoding without a hub.
 */
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "hub/hub_client.h"
#include "tests/fakehub/fake_hub.h"

namespace orvane {
namespace {

using test::FakeHub;
using test::FakeHubState;
using test::HubCall;

// Answers method and path with a fixed status, content type and body.
void answer(FakeHub& hub, const std::string& method, const std::string& path, int status, std::string body,
            std::string contentType = "application/json") {
    // The handler runs later, when the parameters here are gone, so it captures copies. The path
    // is a pattern, as the ".*" used below shows.
    hub.on(method, path, [=](FakeHubState&, const HubCall&, httplib::Response& response) {
        response.status = status;
        if (!body.empty() || !contentType.empty()) response.set_content(body, contentType);
    });
}

// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    // The address keeps port 0, so bind lets the system pick a free port, and getsockname reads
    // which one. The socket never listens and is closed again, so a connection to that port is
    // refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(HubClient, DropsTrailingSlashesFromTheBaseAddress) {
    FakeHub hub;
    // Left in place, "///" followed by "/api/servers" would reach the hub as "////api/servers".
    // The 404 also proves that the hub answered, since a failed connection would give 0.
    for (const std::string suffix : {"", "/", "///"}) {
        const HubClient client(hub.url() + suffix);
        EXPECT_EQ(client.baseUrl, hub.url());
        EXPECT_EQ(client.authorization, "");
        EXPECT_EQ(client.get("/api/servers").status, 404);
    }
    for (const auto& request : hub.requests()) EXPECT_EQ(request.path, "/api/servers");
}

TEST(HubClient, SendsEachRequestWithItsMethodHeadersAndBody) {
    FakeHub hub;
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) answer(hub, method, ".*", 200, "{}");

    HubClient client(hub.url());
    client.authorization = "Bearer tok";
    // The library keeps object members sorted by name, so "n" goes out before "name" whatever the
    // order here. The é travels as plain UTF-8, not as an escape.
    const nlohmann::json body = {{"name", "é"}, {"n", 1}};
    // The calls run while this array is being filled, in row order, so row i describes the request
    // the hub recorded at i. The byte strings are given a length because they start with a zero
    // byte, where a plain literal would end.
    const struct {
        const char* method;
        HubResponse response;
        std::string contentType, body;
    } cases[] = {
        {"GET", client.get("/api/a?x=1&y=%20"), "", ""},
        {"POST", client.post("/api/a?x=1&y=%20", body), "application/json", "{\"n\":1,\"name\":\"é\"}"},
        {"PUT", client.put("/api/a?x=1&y=%20", body), "application/json", "{\"n\":1,\"name\":\"é\"}"},
        {"PATCH", client.patch("/api/a?x=1&y=%20", body), "application/json", "{\"n\":1,\"name\":\"é\"}"},
        {"DELETE", client.del("/api/a?x=1&y=%20"), "", ""},
        {"POST", client.postBytes("/api/a?x=1&y=%20", std::string("\0\x01\xff", 3)), "application/octet-stream",
         std::string("\0\x01\xff", 3)},
    };
    const auto requests = hub.requests();
    // The loop below indexes cases by the number of requests, so it would run past the array if an
    // extra request did not stop the test here.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.response.status, 200) << c.method;
        EXPECT_EQ(c.response.error, "") << c.method;
        EXPECT_EQ(requests[i].method, c.method);
        // The query has to arrive as written; encoding it again would turn %20 into %2520.
        EXPECT_EQ(requests[i].target, "/api/a?x=1&y=%20") << c.method;
        EXPECT_EQ(requests[i].accept, "application/json") << c.method;
        EXPECT_EQ(requests[i].authorization, "Bearer tok") << c.method;
        EXPECT_EQ(requests[i].contentType, c.contentType) << c.method;
        EXPECT_EQ(requests[i].body, c.body) << c.method;
    }
}

TEST(HubClient, LeavesOutAnEmptyAuthorization) {
    FakeHub hub;
    HubClient(hub.url()).get("/x");
    ASSERT_EQ(hub.requests().size(), 1u);
    EXPECT_EQ(hub.requests()[0].authorization, "");
}

TEST(HubClient, TurnsAnswersIntoResponses) {
    // A success whose body cannot be used gives a null body and no error. A failure takes the
    // hub's "error" member only if it is non-empty text, and otherwise builds a sentence from the
    // status and its phrase; 599 has no phrase of its own and reads like 500.
    const struct {
        const char* name;
        int status;
        std::string body, contentType;
        int expectedStatus;
        bool nullBody;
        std::string error;
    } cases[] = {
        {"200 with JSON", 200, R"({"a":1})", "application/json", 200, false, ""},
        {"204 empty", 204, "", "", 204, true, ""},
        {"201 not JSON", 201, "hello", "text/plain", 201, true, ""},
        {"200 invalid UTF-8", 200, "{\"a\":\"\xff\xfe\"}", "application/json", 200, true, ""},
        {"200 nested too deep", 200, std::string(10000, '[') + std::string(10000, ']'), "application/json", 200, true,
         ""},
        {"403 with the hub's sentence", 403, R"({"error":"You are banned"})", "application/json", 403, false,
         "You are banned"},
        {"403 with a number as error", 403, R"({"error":5})", "application/json", 403, false,
         "The hub answered 403 Forbidden"},
        {"403 with an empty error", 403, R"({"error":""})", "application/json", 403, false,
         "The hub answered 403 Forbidden"},
        {"403 with HTML", 403, "<html>no</html>", "text/html", 403, true, "The hub answered 403 Forbidden"},
        {"404 with an array", 404, R"(["error"])", "application/json", 404, false, "The hub answered 404 Not Found"},
        {"502 empty", 502, "", "", 502, true, "The hub answered 502 Bad Gateway"},
        {"599 unknown", 599, "", "", 599, true, "The hub answered 599 Internal Server Error"},
    };
    for (const auto& c : cases) {
        FakeHub hub;
        answer(hub, "GET", "/x", c.status, c.body, c.contentType);
        const HubResponse response = HubClient(hub.url()).get("/x");
        EXPECT_EQ(response.status, c.expectedStatus) << c.name;
        EXPECT_EQ(response.body.is_null(), c.nullBody) << c.name;
        EXPECT_EQ(response.error, c.error) << c.name;
    }
}

TEST(HubClient, RequestsThatGetNoAnswerGiveStatusZero) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort());
    const struct {
        const char* name;
        std::string baseUrl;
    } cases[] = {
        {"nothing listens", closed},
        {"another scheme", "ftp://127.0.0.1:21"},
        {"a port out of range", "http://127.0.0.1:99999999999"},
        {"empty", ""},
        {"a blank", "http://127.0.0.1 :80"},
        {"a line break", "http://127.0.0.1:1\r\nX-Injected: yes"},
    };
    for (const auto& c : cases) {
        // Building a client from a malformed address raises nothing; the trouble shows only when a
        // request is made, as status 0.
        const HubClient client(c.baseUrl);
        for (const HubResponse& response : {client.get("/x"), client.post("/x", {{"a", 1}})}) {
            EXPECT_EQ(response.status, 0) << c.name;
            EXPECT_TRUE(response.body.is_null()) << c.name;
            // Calling rfind with position 0 tests for a prefix. The reason in brackets depends on
            // the failure and is left open.
            EXPECT_EQ(response.error.rfind("Could not reach the hub (", 0), 0u) << c.name << ": " << response.error;
        }
        std::string error;
        EXPECT_FALSE(client.download("/x", 100, error, {})) << c.name;
        EXPECT_EQ(error.rfind("Could not reach the hub (", 0), 0u) << c.name << ": " << error;
    }
}

TEST(HubClient, RefusesRequestsItCannotSendSafely) {
    FakeHub hub;
    HubClient client(hub.url());
    // Sent as it is, the line break would end this header and start a second one.
    client.authorization = "Server abc\r\nX-Injected: yes";
    const HubResponse injected = client.get("/x");
    EXPECT_EQ(injected.status, 0);
    EXPECT_EQ(injected.error, "The hub credentials hold characters that cannot be sent");

    // Cleared so that only the body can be the reason for the next refusal.
    client.authorization.clear();
    const HubResponse notUtf8 = client.post("/x", {{"name", "\xff"}});
    EXPECT_EQ(notUtf8.status, 0);
    EXPECT_EQ(notUtf8.error, "The request holds text that is not valid UTF-8");
    EXPECT_TRUE(hub.requests().empty());
}

TEST(HubClient, RefusesAnAnswerTooLargeToHold) {
    FakeHub hub;
    hub.on("GET", "/big", [](FakeHubState&, const HubCall&, httplib::Response& response) {
        // A chunked answer announces no length, so the client can notice the excess only while the
        // body arrives. The lambda is mutable because it keeps its count of sent bytes between
        // calls.
        response.set_chunked_content_provider("application/json", [sent = std::uint64_t{0}](
                                                                       std::size_t, httplib::DataSink& sink) mutable {
            static const std::string chunk(1 << 20, ' ');
            // Compared before each chunk, so the hub stops only once it has passed the limit: a
            // limit of 4 MiB would take five chunks of 1 MiB.
            if (sent > kMaxHubReplyBytes) {
                sink.done();
            } else {
                sent += chunk.size();
                sink.write(chunk.data(), chunk.size());
            }
            // Returning false would break off the transfer, and the client would see a lost
            // connection instead of an oversized answer.
            return true;
        });
    });
    const HubResponse response = HubClient(hub.url()).get("/big");
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.error, "Could not reach the hub (the answer is too large)");
}

TEST(HubClient, RequestsRunOnSeveralThreadsAtOnce) {
    FakeHub hub;
    answer(hub, "GET", "/x", 200, R"({"ok":true})");
    const HubClient client(hub.url());
    std::vector<HubResponse> responses(8);
    std::vector<std::thread> threads;
    // One const client serves all eight threads. Each thread writes an element of its own, and the
    // vector already has its full size, so no reference is invalidated.
    for (auto& response : responses) threads.emplace_back([&client, &response] { response = client.get("/x"); });
    for (auto& thread : threads) thread.join();
    for (const auto& response : responses) EXPECT_EQ(response.body, nlohmann::json({{"ok", true}}));
}

TEST(HubDownload, KeepsToItsLimitAndAcceptsOnly200) {
    constexpr std::uint64_t kLimit = 3000;
    // Size comes before status, so 3001 bytes sent with a 404 report the size. The limit of 3000
    // is 2.9 KB and is rounded down to 2 KB in the message. Even 206 is refused, and unlike get, a
    // download does not pass on the hub's error member.
    const struct {
        const char* name;
        int status;
        std::size_t size;
        bool returned;
        std::string error;
    } cases[] = {
        {"exactly the limit", 200, kLimit, true, ""},
        {"empty", 200, 0, true, ""},
        {"one byte over", 200, kLimit + 1, false, "The download is bigger than 2 KB"},
        {"over the limit with another status", 404, kLimit + 1, false, "The download is bigger than 2 KB"},
        {"206", 206, 10, false, "The hub answered 206 Partial Content"},
        {"304", 304, 0, false, "The hub answered 304 Not Modified"},
        {"500 with an error member", 500, 0, false, "The hub answered 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        FakeHub hub;
        std::string body(c.size, 'b');
        if (c.status == 500) body = R"({"error":"Broken"})";
        answer(hub, "GET", "/file", c.status, body, "application/octet-stream");
        std::string error;
        const auto bytes = HubClient(hub.url()).download("/file", kLimit, error, {});
        // An empty file is a success, so the optional itself tells the outcome, not whether its
        // text is empty.
        EXPECT_EQ(bytes.has_value(), c.returned) << c.name;
        if (bytes) {
            EXPECT_EQ(*bytes, body) << c.name;
        }
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(HubDownload, ReportsProgressAndSendsTheHeaders) {
    FakeHub hub;
    const std::string body(200000, 'p');
    answer(hub, "GET", "/file", 200, body, "application/octet-stream");
    HubClient client(hub.url());
    client.authorization = "Bearer t";
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::string error;
    const auto bytes = client.download("/file", body.size(), error, [&](std::uint64_t current, std::uint64_t total) {
        reports.emplace_back(current, total);
    });
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(*bytes, body);
    ASSERT_FALSE(reports.empty());
    // How many reports come depends on how the body arrives. Only the last is fixed, at 200000 of
    // 200000, and the earlier ones may repeat a value but not go back.
    EXPECT_EQ(reports.back(), std::make_pair(std::uint64_t{body.size()}, std::uint64_t{body.size()}));
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(hub.requests().at(0).authorization, "Bearer t");
    EXPECT_EQ(hub.requests().at(0).accept, "application/json");
}

TEST(HubDownload, TooBigMessageNamesTheLimitInAReadableUnit) {
    // The largest unit that fits at least once is used and the remainder dropped: 1048575 / 1024
    // is 1023.99 and gives 1023 KB, while one byte more gives 1 MB.
    const struct {
        std::uint64_t limit;
        const char* message;
    } cases[] = {
        {209715200, "The download is bigger than 200 MB"},
        {26214400, "The download is bigger than 25 MB"},
        {1048576, "The download is bigger than 1 MB"},
        {1048575, "The download is bigger than 1023 KB"},
        {16384, "The download is bigger than 16 KB"},
        {1024, "The download is bigger than 1 KB"},
        {1023, "The download is bigger than 1023 bytes"},
        {0, "The download is bigger than 0 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadTooBigMessage(c.limit), c.message);
}

TEST(UrlEncode, EncodesEverythingButUnreservedCharacters) {
    // Encoding goes byte by byte, so é, two bytes in UTF-8, becomes %C3%A9. The slash is encoded
    // too, which suits a single part of an address but not a whole path.
    const struct {
        std::string text, encoded;
    } cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a/b", "a%2Fb"},
        {"é", "%C3%A9"},
        {"&=%+?#", "%26%3D%25%2B%3F%23"},
        {std::string("\0\n", 2), "%00%0A"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlEncode(c.text), c.encoded);
}

}  // namespace
}  // namespace orvane
