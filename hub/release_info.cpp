/*
 * Checks signed update information, compares version numbers, and builds and signs that
 * information for a release. verifyUpdateInfo takes the signature first, then the member types,
 * then the limits on each value, and hands out a release only when all of them hold.
 * updateInfoJson writes the same members that verifyUpdateInfo reads, and its text is what
 * signUpdateInfo can take as payload, so a member changed on one side must change on the other.
 */
#include "hub/release_info.h"

#include <charconv>
#include <cmath>
#include <regex>

#include <nlohmann/json.hpp>

#include "hub/json_text.h"
#include "hub/signing.h"

namespace orvane::signing {

namespace {

constexpr std::string_view kMalformedText = "The update information is malformed";
constexpr std::string_view kNotSignedText = "The update was not signed by Orvane";
constexpr std::uint64_t kMaxInstallerSize = 1073741824;  // 1 GiB

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A string member; missing reads as empty. False for any other type.
bool readText(const nlohmann::json& object, const char* name, std::string& out) {
    const auto it = object.find(name);
    // A missing member leaves out as it was and still succeeds; the checks in verifyUpdateInfo
    // then refuse an empty value where one is required.
    if (it == object.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// A whole, non-negative number member; missing reads as 0. False for any other type or value.
bool readCount(const nlohmann::json& object, const char* name, std::uint64_t& out) {
    const auto it = object.find(name);
    if (it == object.end()) return true;
    if (it->is_number_unsigned()) {
        out = it->get<std::uint64_t>();
        return true;
    }
    // A size written as 1048576.0 or 1e6 arrives as floating point. The upper bound is 2^64 and is
    // excluded, because converting it to 64 bits would be undefined; the negated test also turns
    // away NaN.
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // Only whole values that a 64-bit count holds; anything else cannot be a size.
        if (!(value >= 0.0 && value < 18446744073709551616.0) || std::floor(value) != value) return false;
        out = static_cast<std::uint64_t>(value);
        return true;
    }
    return false;  // negative integers, texts and everything else
}

// "v" is the payload version: it must be the number 1.
bool isVersionOne(const nlohmann::json& object) {
    const auto it = object.find("v");
    return it != object.end() && it->is_number() && it->get<double>() == 1.0;
}

bool isLowerHexSha256(const std::string& text) {
    static const std::regex pattern("[0-9a-f]{64}");
    // regex_match must cover the whole text, so 63 or 65 digits fail, and so does an uppercase
    // digit.
    return std::regex_match(text, pattern);
}

}  // namespace

std::optional<ReleaseInfo> verifyUpdateInfo(std::string_view token, std::string_view publicKeyPem,
                                            std::string& error) {
    const Key key = publicKeyFromPem(publicKeyPem);
    // An unreadable key gives the same sentence as a malformed token.
    if (!key) {
        error = kMalformedText;
        return std::nullopt;
    }
    std::string code;
    const std::optional<std::string> payload = verifyToken(key, token, kMaxReleaseTokenBytes, code);
    if (!payload) {
        error = code == kNotSigned ? kNotSignedText : kMalformedText;
        return std::nullopt;
    }

    ReleaseInfo release;
    const std::optional<nlohmann::json> json = parseJsonText(*payload);
    // Stays true when the payload is not an object of version 1. Nothing is read then, and the
    // empty version text fails the checks below.
    bool typesOk = true;
    if (json && json->is_object() && isVersionOne(*json)) {
        typesOk = readText(*json, "version", release.version) &&
                  readText(*json, "minimumVersion", release.minimumVersion) && readText(*json, "url", release.url) &&
                  readText(*json, "sha256", release.sha256) && readCount(*json, "size", release.size) &&
                  readText(*json, "notes", release.notes);
    }
    // Notes are held only to being text, so they may be missing; a missing size reads as 0 and
    // fails the lower limit.
    const bool accepted = typesOk && isVersionText(release.version) && isVersionText(release.minimumVersion) &&
                          isAllowedUpdateUrl(release.url) && isLowerHexSha256(release.sha256) && release.size >= 1 &&
                          release.size <= kMaxInstallerSize;
    if (!accepted) {
        error = kMalformedText;
        return std::nullopt;
    }
    return release;
}

// Takes the first part off rest and returns its number: "1.12.3" gives 1 and leaves "12.3". The
// last part leaves rest empty, which is what ends the loop in compareVersions.
std::uint32_t versionPart(std::string_view& rest) {
    std::string_view part;
    if (const std::size_t dot = rest.find('.'); dot != std::string_view::npos) {
        part = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
    } else {
        part = rest;
        rest = {};
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    (void)end;
    // Digits are read up to the first other character, so "3-beta" counts as 3; a part without
    // leading digits or too large for 32 bits counts as 0.
    return ec == std::errc() ? value : 0;
}

int compareVersions(std::string_view a, std::string_view b) {
    // Runs until both texts are used up, a shorter one supplying zeros: "1.2" equals "1.2.0".
    // Parts compare as numbers, so "1.10" is newer than "1.9".
    while (!a.empty() || !b.empty()) {
        const std::uint32_t pa = versionPart(a);
        const std::uint32_t pb = versionPart(b);
        if (pa != pb) return pa < pb ? -1 : 1;
    }
    return 0;
}

bool isVersionText(const std::string& text) {
    // One to four parts of at most six digits, so each part fits the 32 bits versionPart reads
    // into.
    static const std::regex pattern(R"([0-9]{1,6}(\.[0-9]{1,6}){0,3})");
    return std::regex_match(text, pattern);
}

bool isAllowedUpdateUrl(const std::string& url) {
    // The comparison is case-sensitive, and for https neither host nor port is looked at.
    if (startsWith(url, "https://")) return true;
    constexpr std::string_view kHttp = "http://";
    if (!startsWith(url, kHttp)) return false;
    // Plain http only to this machine, with an explicit port. The host is the parsed one, so user
    // information ("localhost:@elsewhere") cannot pass for it.
    std::string_view authority = std::string_view(url).substr(kHttp.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find('@') != std::string_view::npos) return false;
    const std::string_view host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    if (host != "127.0.0.1" && host != "localhost") return false;
    unsigned number = 0;
    // The end check refuses trailing characters, as in "80a"; "99999" has an allowed length but
    // fails the range.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    return !port.empty() && port.size() <= 5 && ec == std::errc() && end == port.data() + port.size() &&
           number >= 1 && number <= 65535;
}

std::string updateInfoJson(const ReleaseInfo& release) {
    // Values are written unchecked: a release with size 0 is still turned into text, and
    // verifyUpdateInfo would refuse it.
    const nlohmann::json payload = {
        {"v", 1},
        {"version", release.version},
        {"minimumVersion", release.minimumVersion},
        {"url", release.url},
        {"sha256", release.sha256},
        {"size", release.size},
        {"notes", release.notes},
    };
    // Text that is not UTF-8 is written with replacement characters rather than failing.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string signUpdateInfo(std::string_view payload, std::string_view privateKeyPem, std::string& error) {
    const Key key = privateKeyFromPem(privateKeyPem);
    if (!key) {
        error = "The release key is not a P-256 private key";
        return {};
    }
    std::string token = signToken(key, payload);
    // An empty token is the sign of failure; on success error is left untouched.
    if (token.empty()) error = "Could not sign the release";
    return token;
}

}  // namespace orvane::signing
