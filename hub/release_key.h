#pragma once
// The public key that release information must be signed with, built into the editor and the
// player. Its value is a setting of the build (ORVANE_RELEASE_PUBLIC_KEY, a PEM file); a program
// links orvane::release_key, and tests link the variant made from the test release key instead.

#include <string_view>

namespace orvane {

std::string_view releasePublicKeyPem();

}  // namespace orvane
