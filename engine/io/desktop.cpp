/*
 * Launches xdg-open as a child process with the target as its single argument, and leaves a
 * detached thread to collect the child's exit status.
 */
#include "engine/io/desktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace eng::io {

bool OpenInDesktop(const std::string& target) {
    if (target.empty() || target.front() == '-') return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped in the background so that no finished opener lingers.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    // True means only that the process was spawned; the opener's own exit status is discarded.
    return true;
}

}  // namespace eng::io
