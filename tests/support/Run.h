#pragma once
// Runs a program of ours as a child process and collects what it prints.

#include <csignal>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;  // standard output and standard error, interleaved
};

// Runs argv in dir with extra environment entries ("NAME=value"), in an
// empty home of its own (HOME and XDG_CONFIG_HOME) unless env names them. When
// signalAfterMs is positive the child gets SIGTERM after that long.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& dir = ".",
                     const std::vector<std::string>& env = {}, int signalAfterMs = 0, int timeoutMs = 60000);

// A fresh empty folder under the test temporary directory.
std::string makeTempDir();

// The lines of text, without their newlines.
std::vector<std::string> lines(const std::string& text);
