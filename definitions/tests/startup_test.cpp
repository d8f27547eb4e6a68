/*
 * Runs the start-up probe as a child process to show two things: the definitions are built before
 * main runs, and a failed allocation during that build kills the process before main is reached.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

struct ProbeResult {
    int status = -1;
    std::string output;
};

// Runs the start-up probe, optionally making its failAt-th allocation fail, and collects its
// standard output.
ProbeResult RunProbe(long failAt) {
    ProbeResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    // In the child, stdout goes into the pipe and the environment decides whether the probe fails
    // an allocation; if exec fails, the child exits at once with 127.
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (failAt > 0) {
            setenv("KV_PROBE_FAIL_ALLOCATION", std::to_string(failAt).c_str(), 1);
        } else {
            unsetenv("KV_PROBE_FAIL_ALLOCATION");
        }
        execl(KV_STARTUP_PROBE, KV_STARTUP_PROBE, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file once the child
    // exits.
    close(pipeFds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    waitpid(child, &result.status, 0);
    return result;
}

// Returns -1 when the label is absent. Only the allocation test calls it, and that code is
// compiled out when KV_PROBE_NO_ALLOCATION_HOOK is defined.
[[maybe_unused]] long AllocationsBeforeMain(const std::string& output) {
    const std::string label = "allocations before main: ";
    const auto at = output.find(label);
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + label.size());
}

TEST(StartUp, DefinitionsAreBuiltBeforeMain) {
    const ProbeResult run = RunProbe(0);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("main reached"), std::string::npos);
}

TEST(StartUp, AllocationFailureEndsTheProcessBeforeMain) {
#ifdef KV_PROBE_NO_ALLOCATION_HOOK
    GTEST_SKIP() << "allocation hook is off in sanitizer builds";
#else
    const long total = AllocationsBeforeMain(RunProbe(0).output);
    ASSERT_GT(total, 0);
    // Fails the first, a middle and the last allocation made before main. An exception escaping a
    // static initialiser calls std::terminate, which aborts with SIGABRT.
    for (long failAt : {1L, total / 2, total}) {
        SCOPED_TRACE("failing allocation " + std::to_string(failAt) + " of " + std::to_string(total));
        const ProbeResult run = RunProbe(failAt);
        ASSERT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), SIGABRT);
        EXPECT_EQ(run.output.find("main reached"), std::string::npos);
    }
#endif
}

}  // namespace
