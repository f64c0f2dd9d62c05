/*
 * Puts a Landlock limit on the calling thread through raw system calls. It asks for the ABI
 * version, creates a rule set naming the kinds of write to control, adds one rule for each folder
 * that can be opened, and finally enforces the set. Nothing is restricted until that last step,
 * and a failure before it returns with the reason in why and on still false.
 */
#include "platform/write_limit.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvane::platform {

namespace {

// The kernel's interface, defined here so that older system headers do not matter.
#ifndef SYS_landlock_create_ruleset
constexpr long kCreateRuleset = 444;
constexpr long kAddRule = 445;
constexpr long kRestrictSelf = 446;
#else
constexpr long kCreateRuleset = SYS_landlock_create_ruleset;
constexpr long kAddRule = SYS_landlock_add_rule;
constexpr long kRestrictSelf = SYS_landlock_restrict_self;
#endif
constexpr unsigned kRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

// These bits are the kernel's. Bits 0, 2 and 3, for executing and reading, are left out, so the
// limit does not touch those actions.
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kRemoveDir = 1ULL << 4;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeChar = 1ULL << 6;
constexpr std::uint64_t kMakeDir = 1ULL << 7;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kMakeSock = 1ULL << 9;
constexpr std::uint64_t kMakeFifo = 1ULL << 10;
constexpr std::uint64_t kMakeBlock = 1ULL << 11;
constexpr std::uint64_t kMakeSym = 1ULL << 12;
constexpr std::uint64_t kRefer = 1ULL << 13;     // ABI 2: moving and linking files between folders
constexpr std::uint64_t kTruncate = 1ULL << 14;  // ABI 3

// Everything that changes the file system. Moving files between folders is refused by every
// Landlock limit unless allowed, hence the need for ABI 2, where it can be.
constexpr std::uint64_t kWrites = kWriteFile | kRemoveDir | kRemoveFile | kMakeChar | kMakeDir | kMakeReg |
                                  kMakeSock | kMakeFifo | kMakeBlock | kMakeSym | kRefer;
// What a rule for a single file may allow.
constexpr std::uint64_t kFileWrites = kWriteFile | kTruncate;

struct RulesetAttributes {
    std::uint64_t handledAccessFs;
};

// Packed to match the kernel's 12-byte layout; plain alignment would pad it to 16.
struct __attribute__((packed)) PathBeneathAttributes {
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

// Closes its descriptor on every way out, including the early returns and the skipped folders. A
// negative value means the open failed, and errno is still readable then.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

int landlockAbi(std::string* why) {
    // With the version flag, a null pointer and size 0, the call returns the ABI number instead of
    // creating a rule set.
    const long abi = ::syscall(kCreateRuleset, nullptr, 0, kRulesetVersion);
    if (abi > 0) return static_cast<int>(abi);
    if (why) {
        *why = errno == ENOSYS       ? "this kernel has no Landlock"
               : errno == EOPNOTSUPP ? "Landlock is turned off in this kernel"
                                     : std::string("Landlock cannot be used: ") + std::strerror(errno);
    }
    return 0;
}

WriteLimit limitWritesTo(const std::vector<std::filesystem::path>& folders) {
    WriteLimit limit;
    limit.abi = landlockAbi(&limit.why);
    if (limit.abi == 0) return limit;
    if (limit.abi < 2) {
        limit.why = "Landlock ABI 1 cannot let files move between the allowed folders";
        return limit;
    }
    // The kernel rejects a rule set with bits it does not know, so the truncate bit is added only
    // from ABI 3: handled is 0x3FF2 on ABI 2 and 0x7FF2 on ABI 3.
    const std::uint64_t handled = kWrites | (limit.abi >= 3 ? kTruncate : 0);
    const RulesetAttributes attributes{handled};
    const Descriptor ruleset(static_cast<int>(::syscall(kCreateRuleset, &attributes, sizeof attributes, 0U)));
    if (ruleset.get() < 0) {
        limit.why = std::string("no Landlock rule set: ") + std::strerror(errno);
        return limit;
    }
    for (const std::filesystem::path& folder : folders) {
        // O_PATH only names the place, so no permission to read it is needed. The descriptor can
        // close after each round because the rule keeps its own hold on the place.
        const Descriptor place(::open(folder.c_str(), O_PATH | O_CLOEXEC));
        struct stat info {};
        if (place.get() < 0 || ::fstat(place.get(), &info) != 0) continue;
        // The kernel refuses directory rights on a plain file, and rights outside the handled set.
        // A file therefore gets 0x2 on ABI 2 and 0x4002 on ABI 3.
        const PathBeneathAttributes rule{S_ISDIR(info.st_mode) ? handled : handled & kFileWrites, place.get()};
        if (::syscall(kAddRule, ruleset.get(), kRulePathBeneath, &rule, 0U) != 0) {
            limit.why = "Landlock refused the rule for " + folder.string() + ": " + std::strerror(errno);
            return limit;
        }
        limit.folders.push_back(folder);
    }
    // Needed to limit itself without privileges; the process filter sets it too.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::syscall(kRestrictSelf, ruleset.get(), 0U) != 0) {
        limit.why = std::string("Landlock could not be put on: ") + std::strerror(errno);
        // No limit is in force, so no folder may be reported as covered by it.
        limit.folders.clear();
        return limit;
    }
    limit.on = true;
    return limit;
}

}  // namespace orvane::platform
