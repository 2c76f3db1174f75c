#include "support/Run.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Scratch.h"

RunResult runProgram(const std::vector<std::string>& argv, const std::string& dir,
                     const std::vector<std::string>& env, int signalAfterMs, int timeoutMs)
{
    // A home of its own for each run, empty unless env names another: no
    // run sees the settings file an earlier one made.
    const support::ScratchDir home;
    std::vector<std::string> environment = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path(".config")};
    environment.insert(environment.end(), env.begin(), env.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const std::string& e : environment)
            putenv(strdup(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);

    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    bool signalled = false, killed = false;
    int status = 0;
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        poll(&p, 1, 20);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
            result.out.append(buf, size_t(n));
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (signalAfterMs > 0 && !signalled && ms >= signalAfterMs) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        if (!killed && ms >= timeoutMs) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        result.out.append(buf, size_t(n));
    close(pipeFds[0]);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string makeTempDir()
{
    std::string tmpl = ::testing::TempDir() + "tovel-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp");
    return tmpl;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}
