#include "platform/process_sandbox.h"

#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <seccomp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/launcher.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/write_limit.h"

namespace orvane::platform {

std::string installProcessFilter() {
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!filter) return "the filter could not be made";
    // Every thread that runs already gets the filter too; new threads inherit it.
    int result = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1);
    const int refused[] = {SCMP_SYS(execve),           SCMP_SYS(execveat),          SCMP_SYS(ptrace),
                           SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(fork),
                           SCMP_SYS(vfork)};
    for (const int call : refused) {
        if (result == 0) result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), call, 0);
    }
    // A thread is a clone with CLONE_THREAD; anything else makes a process.
    const scmp_arg_cmp notAThread{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
    if (result == 0) result = seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1, &notAThread);
    // clone3 passes its flags in memory, out of the filter's sight: "not there" makes the C library
    // fall back to clone, whose flags the filter reads.
    if (result == 0) result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    if (result == 0) result = seccomp_load(filter.get());
    return result == 0 ? std::string() : std::string(std::strerror(-result));
}

bool processFilterTurnedOff() {
    const char* value = std::getenv("ORVANE_NO_SECCOMP");
    return value && std::string_view(value) == "1";
}

namespace {

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? std::filesystem::path(entry->pw_dir) : std::filesystem::path();
}

std::string joined(const std::vector<std::filesystem::path>& folders) {
    std::string text;
    for (const std::filesystem::path& folder : folders) text += (text.empty() ? "" : ", ") + folder.string();
    return text;
}

}  // namespace

std::filesystem::path graphicsShaderCache() {
    const char* chosen = std::getenv("MESA_SHADER_CACHE_DIR");
    if (chosen && *chosen) return chosen;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path base = cache && *cache == '/' ? std::filesystem::path(cache) : std::filesystem::path();
    if (base.empty()) {
        const std::filesystem::path home = homeFolder();
        if (home.empty()) return {};
        base = home / ".cache";
    }
    return base / "Orvane" / "shaders";
}

std::vector<std::filesystem::path> sandboxWritableFolders(const SandboxWrites& writes) {
    std::vector<std::filesystem::path> folders;
    for (const std::filesystem::path& folder : writes.folders) {
        if (!folder.empty()) folders.push_back(folder);
    }
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    if (!ec && !temporary.empty()) folders.push_back(temporary);
    // The graphics, sound and terminal devices, /dev/null and shared memory.
    folders.push_back("/dev");
    const std::filesystem::path home = homeFolder();
    if (writes.userFolders && !home.empty() && home != home.root_path()) {
        for (std::filesystem::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kind;
            if (!name.empty() && name[0] != '.' && it->is_directory(kind)) folders.push_back(it->path());
        }
    }
    return folders;
}

SandboxStart startSandbox(const std::vector<LauncherProgram>& launcherPrograms, const SandboxWrites& writes) {
    SandboxStart start;
    // Started by a launcher from an open file, a program is named after the descriptor's number by
    // older kernels; it takes its file's name back.
    const std::string name = currentExecutablePath().filename().string().substr(0, 15);
    if (!name.empty()) ::prctl(PR_SET_NAME, name.c_str());
    if (processFilterTurnedOff()) {
        start.warning = true;
        start.message = "Sandbox: off (ORVANE_NO_SECCOMP=1): game scripts run without the process filter";
        return start;
    }
    // The launcher first: it must not share the limits below, which its children would inherit.
    std::string launcherError;
    if (!launcherPrograms.empty()) {
        std::unique_ptr<Launcher> launcher = Launcher::spawn(launcherPrograms, launcherError);
        if (launcher) installLauncher(std::move(launcher));
    }
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0) == 0;
    SandboxWrites allowed = writes;
    if (writes.graphics && landlockAbi() >= 2) {
        // Before the driver is loaded. The usual shared cache stays out of reach: what one program
        // writes there, others run.
        const std::filesystem::path shaders = graphicsShaderCache();
        if (!shaders.empty()) {
            createPrivateFolder(shaders);
            ::setenv("MESA_SHADER_CACHE_DIR", shaders.c_str(), 0);
            ::setenv("__GL_SHADER_DISK_CACHE_PATH", shaders.c_str(), 0);
            allowed.folders.push_back(shaders);
        }
    }
    const WriteLimit limit = limitWritesTo(sandboxWritableFolders(allowed));
    const std::string filterError = installProcessFilter();
    start.on = filterError.empty();
    start.writesLimited = limit.on;
    start.warning = !start.on || !launcherError.empty() || !undumpable;
    start.message = start.on ? std::string("Sandbox: process filter on: ") + kProcessFilterRefuses
                             : "Sandbox: the process filter could not be installed (" + filterError +
                                   "); game scripts run without it";
    start.message += undumpable ? "; not dumpable" : "; still dumpable";
    if (limit.on) {
        start.message += "; writes only below " + joined(limit.folders) + " (Landlock ABI " + std::to_string(limit.abi) + ")";
    } else {
        start.message += "; writes not limited: " + limit.why;
    }
    if (!launcherPrograms.empty()) {
        if (launcherError.empty()) {
            start.message += "; other programs start through the launcher, which runs only";
            for (std::size_t i = 0; i < launcherPrograms.size(); ++i) {
                start.message += (i == 0 ? " " : ", ") + launcherPrograms[i].path.string();
            }
        } else {
            start.message += "; no other program can be started: " + launcherError;
        }
    }
    return start;
}

}  // namespace orvane::platform
