#include "platform/process_sandbox.h"

#include <sched.h>

#include <seccomp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/launcher.h"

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

SandboxStart startSandbox(const std::vector<std::filesystem::path>& launcherPrograms) {
    SandboxStart start;
    if (processFilterTurnedOff()) {
        start.warning = true;
        start.message = "Sandbox: off (ORVANE_NO_SECCOMP=1): game scripts run without the process filter";
        return start;
    }
    std::string launcherError;
    if (!launcherPrograms.empty()) {
        std::unique_ptr<Launcher> launcher = Launcher::spawn(launcherPrograms, launcherError);
        if (launcher) installLauncher(std::move(launcher));
    }
    const std::string filterError = installProcessFilter();
    start.on = filterError.empty();
    start.warning = !start.on || !launcherError.empty();
    start.message = start.on ? std::string("Sandbox: process filter on: ") + kProcessFilterRefuses
                             : "Sandbox: the process filter could not be installed (" + filterError +
                                   "); game scripts run without it";
    if (!launcherPrograms.empty()) {
        if (launcherError.empty()) {
            start.message += "; other programs start through the launcher, which runs only";
            for (std::size_t i = 0; i < launcherPrograms.size(); ++i) {
                start.message += (i == 0 ? " " : ", ") + launcherPrograms[i].string();
            }
        } else {
            start.message += "; no other program can be started: " + launcherError;
        }
    }
    return start;
}

}  // namespace orvane::platform
