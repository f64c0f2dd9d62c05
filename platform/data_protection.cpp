/*
 * Seals byte strings with AES-256-GCM under a key file of the user and opens them again.
 * protectData loads the key, making the file when it cannot be read, and writes header, IV, cipher
 * text and tag into one string. unprotectData checks that frame, finds the parts at the same
 * offsets and returns the text only after the tag has matched. Both hold the key in a KeyHolder,
 * which wipes it on every way out, and report failure as an empty optional.
 */
#include "platform/data_protection.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/file_io.h"
#include "platform/known_folders.h"
#include "platform/private_folder.h"

namespace orvane::platform {

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 12;
constexpr std::size_t kTagSize = 16;
// Sealed layout: magic, version byte, IV, cipher text, tag. Magic and version are authenticated.
constexpr std::string_view kMagic = "OVDP";
constexpr char kVersion = 1;
// Four bytes of magic and one of version; the version therefore sits at index 4.
constexpr std::size_t kHeaderSize = 5;

using Key = std::array<unsigned char, kKeySize>;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key bytes{};
    ~KeyHolder() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

bool readKey(const std::filesystem::path& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The file must hold exactly the key and nothing more.
    char extra = 0;
    // A file of 31 bytes fails the first read and one of 33 fails the second, which must find the
    // end of the file. On failure key may be partly filled, so callers use it only after true.
    const bool ok = readFully(fd, reinterpret_cast<char*>(key.data()), key.size()) ==
                        static_cast<ssize_t>(key.size()) &&
                    readFully(fd, &extra, 1) == 0;
    ::close(fd);
    return ok;
}

// Makes the key file when it is missing or damaged. The key is written to a private temporary file
// first and then linked to its name, which fails when another process made the key meanwhile; the
// key on disk afterwards is always whole, and it is the one read back. A damaged key file is
// replaced: nothing sealed with it could be opened anyway.
bool createKey(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    if (!createPrivateFolder(folder).empty()) return false;

    Key fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return false;

    std::filesystem::path temp;
    const int fd = createPrivateTemporaryFile(path, temp);
    if (fd < 0) {
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return false;
    }
    // The bytes are flushed to disk before the file gets its final name, so that a crash cannot
    // leave that name on a key that was never written out.
    bool ok = writeAll(fd, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size())) &&
              ::fsync(fd) == 0;
    OPENSSL_cleanse(fresh.data(), fresh.size());
    // close stands first in the expression so that the descriptor is closed even when the write
    // has failed.
    ok = (::close(fd) == 0) && ok;
    // Unlike rename, link never replaces an existing file, so two processes making a key at once
    // settle on a single one.
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        Key existing{};
        if (errno != EEXIST) {
            ok = false;
        } else if (!readKey(path, existing)) {
            // After this rename the temporary name is gone and the unlink below finds nothing;
            // after a successful link it removes just the second name.
            ok = ::rename(temp.c_str(), path.c_str()) == 0;
        }
        OPENSSL_cleanse(existing.data(), existing.size());
    }
    ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::filesystem::path dataProtectionKeyPath() {
    const std::filesystem::path base = localAppDataDir();
    if (base.empty()) return {};
    return base / "Orvane" / "keys" / "data-protection.key";
}

std::optional<std::string> protectData(std::string_view plain) {
    const std::filesystem::path keyPath = dataProtectionKeyPath();
    if (keyPath.empty()) return std::nullopt;
    KeyHolder key;
    if (!readKey(keyPath, key.bytes)) {
        // The key is read back from disk, not handed over by createKey, because another process's
        // key may be the one that stayed.
        if (!createKey(keyPath) || !readKey(keyPath, key.bytes)) return std::nullopt;
    }

    // The cipher text is as long as the plain text, so 10 bytes of input give 5 + 12 + 10 + 16 =
    // 43 bytes.
    std::string sealed(kHeaderSize + kIvSize + plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::copy(kMagic.begin(), kMagic.end(), out);
    out[4] = static_cast<unsigned char>(kVersion);
    unsigned char* iv = out + kHeaderSize;
    // Each seal needs a fresh IV: GCM loses its protection when an IV is used twice with the same
    // key.
    if (RAND_bytes(iv, static_cast<int>(kIvSize)) != 1) return std::nullopt;
    // OpenSSL takes lengths as int. The margin of 64 also covers the 33 bytes added here, so that
    // whatever is sealed stays within the size limit of unprotectData.
    if (plain.size() > static_cast<std::size_t>(INT32_MAX) - 64) return std::nullopt;

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    unsigned char* body = iv + kIvSize;
    // The order matters: cipher, IV length, then key and IV. The update without an output buffer
    // authenticates the header without encrypting it, and the tag exists only after the final
    // call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kIvSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, out, static_cast<int>(kHeaderSize)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        static_cast<std::size_t>(len) != plain.size() ||
        EVP_EncryptFinal_ex(ctx.get(), body + len, &len) != 1 || len != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), body + plain.size()) != 1) {
        OPENSSL_cleanse(sealed.data(), sealed.size());
        return std::nullopt;
    }
    return sealed;
}

std::optional<std::string> unprotectData(std::string_view sealed) {
    // The shortest valid input is 33 bytes, an empty text. Testing the size first keeps the index
    // and the subtraction below within range.
    if (sealed.size() < kHeaderSize + kIvSize + kTagSize || sealed.substr(0, kMagic.size()) != kMagic ||
        sealed[4] != kVersion || sealed.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const std::filesystem::path keyPath = dataProtectionKeyPath();
    if (keyPath.empty()) return std::nullopt;
    KeyHolder key;
    // No key is made here, since a new one could not open data that was sealed earlier.
    if (!readKey(keyPath, key.bytes)) return std::nullopt;

    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    const unsigned char* iv = in + kHeaderSize;
    const unsigned char* body = iv + kIvSize;
    // A sealed string of 43 bytes leaves 43 - 5 - 12 - 16 = 10 bytes of cipher text.
    const std::size_t bodySize = sealed.size() - kHeaderSize - kIvSize - kTagSize;
    // The tag is handed to OpenSSL through a non-const pointer; give it a copy.
    std::array<unsigned char, kTagSize> tag{};
    std::copy(body + bodySize, body + bodySize + kTagSize, tag.begin());

    std::string plain(bodySize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The header must be fed in exactly as it was when sealing, and the tag set before the final
    // call, which is the step that compares it.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kIvSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), iv) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, in, static_cast<int>(kHeaderSize)) == 1 &&
        EVP_DecryptUpdate(ctx.get(), out, &len, body, static_cast<int>(bodySize)) == 1 &&
        static_cast<std::size_t>(len) == bodySize &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), out + len, &len) == 1;
    if (!ok) {
        // Decryption has already written text into the buffer before the tag is compared, so
        // unverified bytes are wiped and not returned.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace orvane::platform
