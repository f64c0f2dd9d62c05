// Join tokens and release information arrive from outside: any bytes must give claims, a release
// or one of the documented sentences, never a crash. The first byte picks how the rest is used: as
// a token as it arrived, or as a payload that a known key signs, so the claim readers are reached
// past the signature check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hub/join_token.h"
#include "hub/release_info.h"
#include "hub/signing.h"

namespace {

struct Keys {
    std::string privatePem, publicPem;
    orvane::signing::Key signer, verifier;
    Keys() {
        if (!orvane::signing::generateKeyPair(privatePem, publicPem)) __builtin_trap();
        signer = orvane::signing::privateKeyFromPem(privatePem);
        verifier = orvane::signing::publicKeyFromPem(publicPem);
    }
};

const Keys& keys() {
    static const Keys k;
    return k;
}

bool isOneOf(const std::string& text, std::initializer_list<std::string_view> allowed) {
    for (const std::string_view a : allowed) {
        if (text == a) return true;
    }
    return false;
}

void checkToken(std::string_view token) {
    std::string error;
    const auto claims = orvane::signing::checkJoinToken(keys().verifier, token, 1700000000, error);
    if (!claims && !isOneOf(error, {"The join token is malformed", "The join token was not signed by the hub",
                                    "The join token has expired"})) {
        __builtin_trap();
    }
    if (claims && (!(claims->avatar.is_null() || claims->avatar.is_object()) ||
                   !(claims->clubs.is_null() || claims->clubs.is_array()) || claims->exp < 1700000000)) {
        __builtin_trap();
    }
    error.clear();
    const auto release = orvane::signing::verifyUpdateInfo(token, keys().publicPem, error);
    if (!release && !isOneOf(error, {"The update information is malformed", "The update was not signed by Orvane"})) {
        __builtin_trap();
    }
    if (release && (release->size == 0 || !orvane::signing::isAllowedUpdateUrl(release->url))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        checkToken(orvane::signing::signToken(keys().signer, rest));
    } else {
        checkToken(rest);
        // Whatever decodes encodes back to a text that decodes the same.
        if (const auto bytes = orvane::base64UrlDecode(rest)) {
            if (orvane::base64UrlDecode(orvane::base64UrlEncode(*bytes)) != bytes) __builtin_trap();
        }
    }
    std::string_view versions = rest;
    orvane::signing::compareVersions(versions.substr(0, versions.size() / 2), versions.substr(versions.size() / 2));
    return 0;
}
