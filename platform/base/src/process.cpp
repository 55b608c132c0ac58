// Processes: command lines, starting without a shell, waiting.
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "kxplatform/kxpbase.h"

extern char** environ;

namespace kxp {

std::vector<std::string> SplitCommandLine(const char* commandLine) {
    std::vector<std::string> args;
    if (!commandLine) return args;
    const char* p = commandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            p++;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        for (; *p; p++) {
            if (*p == '\\' && p[1] == '"') {
                arg += '"';
                p++;
            } else if (*p == '"') {
                quoted = !quoted;
            } else if (!quoted && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
                break;
            } else {
                arg += *p;
            }
        }
        args.push_back(arg);
    }
    return args;
}

int64_t StartProcess(const std::string& program, const std::vector<std::string>& args, bool reap) {
    if (program.empty()) return -1;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    if (reap) {
        // Nobody waits for this process: collect its end so that it leaves no zombie.
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return pid;
}

bool WaitProcess(int64_t pid) {
    if (pid <= 0) return false;
    for (;;) {
        int status;
        pid_t r = waitpid(pid_t(pid), &status, WNOHANG);
        if (r == pid_t(pid)) return WIFEXITED(status) || WIFSIGNALED(status);
        if (r < 0 && errno != EINTR) return false;
        usleep(100000);
    }
}

} // namespace kxp
