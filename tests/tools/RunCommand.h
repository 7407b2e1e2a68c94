// Runs a vxr command in-process, as the tool's main would, for the tests of
// tools/.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

struct CommandResult {
    int status;      ///< the command's exit status
    std::string out; ///< what it wrote to standard output
    std::string err; ///< what it wrote to standard error
};

/// Calls command with args as its argument vector (args[0] the command's
/// name), capturing both output streams.
inline CommandResult RunCommand(int (*command)(int, char**), std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = command(static_cast<int>(args.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {status, std::move(out), std::move(err)};
}
