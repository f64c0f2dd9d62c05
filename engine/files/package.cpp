/*
 * Packs a game's files into one compressed package and unpacks it again. collectGameFiles gathers
 * the entries from a project folder, writePackage sorts them and compresses the payload behind a
 * plain header, and readPackage undoes this while checking every length, name and total. The
 * writer's sorting and the reader's order test belong together: a package with unsorted entries is
 * refused. The file name rule is applied both when collecting and when reading.
 */
#include "engine/files/package.h"

#include "engine/core/log.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <zlib.h>

namespace orvane {

namespace {

// Four bytes of "OPKG", four of version and eight of uncompressed payload size; the zlib stream
// starts right after.
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kMaxNameBytes = 240;
// Per entry the payload spends two length fields and at most a 240-byte name on top of the data.
constexpr std::uint64_t kEntryOverhead = 4 + 4 + kMaxNameBytes;

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters stay
// intact.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isAllowedNamePart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return false;
    // Windows drops trailing dots and spaces from names, so "a.png." would land on the same file
    // as "a.png".
    if (part.back() == '.' || part.back() == ' ') return false;
    for (char c : part) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (std::string_view("<>:\"\\|?*").find(c) != std::string_view::npos) return false;
    }
    return !isReservedDeviceName(part);
}

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Takes at most 8 bytes, since a shift by 64 or more is undefined. The cast to unsigned char keeps
// a byte such as 0xFF from being sign-extended over the higher bits.
std::uint64_t getLittleEndian(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Reads the payload front to back; every read is checked against the end.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view data) : data_(data) {}

    bool u32(std::uint32_t& v) {
        if (data_.size() - pos_ < 4) return false;
        v = static_cast<std::uint32_t>(getLittleEndian(data_.data() + pos_, 4));
        pos_ += 4;
        return true;
    }

    // Comparing n with the bytes left avoids the sum pos_ + n, which could wrap for a huge n. The
    // result is a view into the payload, not a copy, and a failed read moves nothing.
    bool bytes(std::size_t n, std::string_view& out) {
        if (data_.size() - pos_ < n) return false;
        out = data_.substr(pos_, n);
        pos_ += n;
        return true;
    }

    bool atEnd() const { return pos_ == data_.size(); }

private:
    std::string_view data_;
    // Never passes data_.size(), which keeps the subtractions in the reads from wrapping.
    std::size_t pos_ = 0;
};

// The buffer comes from malloc and realloc, so it must be released with free and not with delete.
struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// Inflates one zlib stream that must yield exactly `expected` bytes. The buffer starts small and
// grows with the output, so a stream that announces much and yields little costs little memory; no
// more than `expected` + 1 bytes are ever produced. Trailing bytes after the stream are ignored.
std::optional<std::unique_ptr<char, FreeDeleter>> inflateExactly(std::string_view in, std::uint64_t expected) {
    // Keeps the + 1 below from wrapping, and the cast from losing bits where size_t is narrower
    // than 64 bits.
    if (expected >= SIZE_MAX) return std::nullopt;
    const std::size_t limit = static_cast<std::size_t>(expected) + 1;  // one spare byte catches overlong streams
    // For 1 MiB of input announcing 10 MiB, the buffer starts at 4 MiB, doubles to 8 MiB and then
    // goes straight to the limit of 10 MiB + 1.
    std::size_t capacity = std::min<std::size_t>(limit, std::max<std::size_t>(std::size_t(1) << 20, in.size() * 4));
    std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::malloc(capacity)));
    if (!buffer) return std::nullopt;

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool finished = false;
    for (;;) {
        // zlib counts input in a uInt, so longer input is handed over in pieces, the next one only
        // when the last is used up.
        if (zs.avail_in == 0 && consumed < in.size()) {
            const std::size_t chunk = std::min<std::size_t>(in.size() - consumed, UINT_MAX);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        if (produced == capacity) {
            if (capacity == limit) break;  // the stream yields more than announced
            // Doubling happens only up to half the limit, so the new capacity can neither exceed
            // the limit nor overflow.
            const std::size_t grown = capacity > limit / 2 ? limit : capacity * 2;
            char* p = static_cast<char*>(std::realloc(buffer.get(), grown));
            if (!p) break;
            // After a successful realloc the old pointer is no longer valid, so it is released
            // without being freed. When realloc fails the old block is still owned, which is why p
            // is tested first.
            buffer.release();
            buffer.reset(p);
            capacity = grown;
        }
        const std::size_t room = std::min<std::size_t>(capacity - produced, UINT_MAX);
        zs.next_out = reinterpret_cast<Bytef*>(buffer.get() + produced);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END) {
            finished = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible. It is no failure while more input
        // or more room can still be supplied.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && consumed < in.size()) continue;  // needs the next chunk
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;                            // needs more room
        // A truncated stream ends here: the input is used up, room is left, and Z_BUF_ERROR counts
        // as final.
        if (rc != Z_OK) break;
    }
    inflateEnd(&zs);
    // Both tests are needed: a stream can end properly with too few bytes, or with one too many in
    // the spare byte.
    if (!finished || produced != expected) return std::nullopt;
    return buffer;
}

}  // namespace

// Windows reserves these names in any letter case and with any extension, so only the text before
// the first dot counts: "NUL.txt" is reserved, "console.png" is not.
bool isReservedDeviceName(std::string_view part) {
    static constexpr std::array<std::string_view, 22> kReserved = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    std::string stem = lowerAscii(part.substr(0, part.find('.')));
    return std::find(kReserved.begin(), kReserved.end(), stem) != kReserved.end();
}

// Each part between slashes must pass by itself, so a leading, trailing or doubled slash fails as
// an empty part. Folder names are case-sensitive and extensions are not: "scripts/Main.LUAU"
// passes, "Scripts/main.luau" does not.
bool isAllowedGameFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        if (!isAllowedNamePart(name.substr(start, slash == std::string_view::npos ? slash : slash - start))) {
            return false;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (name == "game.json") return true;
    const std::string lower = lowerAscii(name);
    if (name.starts_with("scripts/")) return endsWith(lower, ".luau");
    if (name.starts_with("assets/")) {
        for (std::string_view ext : {".wav", ".mp3", ".flac", ".png", ".jpg", ".jpeg"}) {
            if (endsWith(lower, ext)) return true;
        }
    }
    return false;
}

// Takes game.json first, then whatever the walk finds under scripts and assets. The walk's order
// is unspecified, which does no harm because writePackage sorts.
std::optional<std::vector<PackageEntry>> collectGameFiles(const std::filesystem::path& folder,
                                                          std::string& error, const PackageLimits& limits) {
    namespace fs = std::filesystem;
    std::vector<PackageEntry> entries;
    std::uint64_t total = 0;

    // Adds one file; false (with the error set) stops the walk.
    auto add = [&](const fs::path& file) {
        const std::string name = file.lexically_relative(folder).generic_string();
        // A file the name rule rejects is left out without an error, and the walk goes on.
        if (!isAllowedGameFileName(name)) return true;
        std::ifstream in(file, std::ios::binary);
        std::error_code ec;
        const std::uintmax_t size = in ? fs::file_size(file, ec) : 0;
        if (!in || ec) {
            error = "Could not read " + name;
            return false;
        }
        // The limit is checked with the size on disk before the file is read into memory.
        total += size;
        // The new file is already in total but not yet in entries, hence >= for the count and >
        // for the bytes; both limits can be reached exactly.
        if (entries.size() >= limits.maxFiles || total > limits.maxBytes) {
            error = fmt::format("The game is too big to publish: at most {} files and {} MB", limits.maxFiles,
                                limits.maxBytes >> 20);
            return false;
        }
        std::string bytes(static_cast<std::size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // A file that shrank after its size was taken would otherwise leave zero bytes at the end
        // of its entry.
        if (static_cast<std::uintmax_t>(in.gcount()) != size || in.bad()) {
            error = "Could not read " + name;
            return false;
        }
        entries.push_back({name, std::move(bytes)});
        return true;
    };

    // Links are never followed: what they point at may lie outside the project.
    auto isLink = [&](const fs::path& path) {
        std::error_code linkError;
        if (!fs::is_symlink(fs::symlink_status(path, linkError))) return false;
        log::warn("Skipped {}: links are not published", path.lexically_relative(folder).generic_string());
        return true;
    };

    std::error_code ec;
    const fs::path gameJson = folder / "game.json";
    if (isLink(gameJson) || !fs::is_regular_file(gameJson, ec)) {
        error = "There is no game.json in " + folder.generic_string();
        return std::nullopt;
    }
    if (!add(gameJson)) return std::nullopt;

    for (const char* sub : {"scripts", "assets"}) {
        const fs::path dir = folder / sub;
        // Both folders are optional, so a missing one is passed over.
        if (isLink(dir) || !fs::is_directory(dir, ec)) continue;
        fs::recursive_directory_iterator it(dir, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            // Must come before the regular-file test, which follows links and would accept one
            // that points at a file. The isLink call is made only for its warning.
            if (it->is_symlink(typeError)) {
                isLink(it->path());
                continue;
            }
            if (!it->is_regular_file(typeError)) continue;
            if (!add(it->path())) return std::nullopt;
        }
        // A failed step of the walk also ends the loop, so without this test a half-read folder
        // would pass for a complete one.
        if (ec) {
            error = fmt::format("Could not read the {} folder: {}", sub, ec.message());
            return std::nullopt;
        }
    }
    return entries;
}

// Taken by value because the entries are sorted in place. A single "game.json" of 2 bytes gives a
// payload of 4 + 8 + 9 + 2 = 23 bytes: the count, two lengths, the name and the data.
std::string writePackage(std::vector<PackageEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const PackageEntry& a, const PackageEntry& b) { return a.name < b.name; });

    std::size_t payloadSize = 4;
    for (const PackageEntry& e : entries) payloadSize += 8 + e.name.size() + e.bytes.size();
    std::string payload;
    payload.reserve(payloadSize);
    putU32(payload, static_cast<std::uint32_t>(entries.size()));
    for (const PackageEntry& e : entries) {
        putU32(payload, static_cast<std::uint32_t>(e.name.size()));
        payload += e.name;
        putU32(payload, static_cast<std::uint32_t>(e.bytes.size()));
        payload += e.bytes;
    }

    std::string out;
    out.reserve(kHeaderSize);
    out += "OPKG";
    putU32(out, kVersion);
    putU64(out, payload.size());
    // compressBound gives the worst-case size to allocate; compress2 then stores the real size in
    // the same variable, and the second resize cuts off the rest.
    uLongf compressedSize = compressBound(static_cast<uLong>(payload.size()));
    out.resize(kHeaderSize + compressedSize);
    compress2(reinterpret_cast<Bytef*>(out.data() + kHeaderSize), &compressedSize,
              reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), 6);
    out.resize(kHeaderSize + compressedSize);
    return out;
}

std::optional<std::vector<PackageEntry>> readPackage(std::string_view bytes, std::string& error,
                                                     const PackageLimits& limits) {
    auto fail = [&](std::string text) -> std::optional<std::vector<PackageEntry>> {
        error = std::move(text);
        return std::nullopt;
    };
    // The length test comes first because the header reads below do no bounds checks of their own.
    if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != "OPKG") return fail("This is not an Orvane package");
    if (getLittleEndian(bytes.data() + 4, 4) != kVersion) {
        return fail("This package was made by a different version of Orvane");
    }
    const std::uint64_t payloadSize = getLittleEndian(bytes.data() + 8, 8);
    // maxFiles * 248 + 4 + maxBytes, saturating so that huge limits cannot wrap around.
    std::uint64_t bound = UINT64_MAX;
    // With limits of 2000 files and 104857600 bytes, fixed is 496004 and the bound 105353604.
    if (limits.maxFiles <= (UINT64_MAX - 4) / kEntryOverhead) {
        const std::uint64_t fixed = limits.maxFiles * kEntryOverhead + 4;
        if (limits.maxBytes <= UINT64_MAX - fixed) bound = fixed + limits.maxBytes;
    }
    // Refuses an excessive announced size before anything is decompressed.
    if (payloadSize > bound) return fail("The package is too big");

    auto payloadBuffer = inflateExactly(bytes.substr(kHeaderSize), payloadSize);
    if (!payloadBuffer) return fail("The package is damaged");
    PayloadReader reader(std::string_view(payloadBuffer->get(), static_cast<std::size_t>(payloadSize)));

    std::uint32_t count = 0;
    if (!reader.u32(count)) return fail("The package is damaged");
    if (count > limits.maxFiles) return fail(fmt::format("The package has more than {} files", limits.maxFiles));

    std::vector<PackageEntry> entries;
    // Each entry needs at least 8 bytes for its two lengths, so a large count in a small payload
    // cannot reserve more than the payload could hold.
    entries.reserve(std::min<std::uint64_t>(count, payloadSize / 8));
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t nameLength = 0;
        std::uint32_t dataLength = 0;
        std::string_view name;
        std::string_view data;
        // The order of the calls is the file layout; || evaluates left to right and stops at the
        // first read that runs past the end.
        if (!reader.u32(nameLength) || !reader.bytes(nameLength, name) || !reader.u32(dataLength) ||
            !reader.bytes(dataLength, data)) {
            return fail("The package is damaged");
        }
        if (!isAllowedGameFileName(name)) {
            return fail(fmt::format("The package holds a file Orvane does not allow: {}", name));
        }
        // Names must rise strictly in the byte order writePackage sorts by, so comparing
        // neighbours is enough to catch every repeated name.
        if (!entries.empty() && !(entries.back().name < name)) {
            return fail("The package's files are out of order or repeated");
        }
        // The earlier bound leaves room for names, so the data alone is measured here. The 64-bit
        // sum of fewer than 2^32 lengths below 2^32 cannot overflow.
        total += dataLength;
        if (total > limits.maxBytes) {
            return fail(fmt::format("The package is bigger than {} MB", limits.maxBytes >> 20));
        }
        // Copies are needed because name and data point into the payload buffer, which is freed on
        // return.
        entries.push_back({std::string(name), std::string(data)});
    }
    // Bytes left after the last entry mean that the count and the payload disagree.
    if (!reader.atEnd()) return fail("The package is damaged");
    return entries;
}

}  // namespace orvane
