/*
 * Starts a program with its standard input and output on two pipes and talks to it line by line:
 * Ask sends a request and takes the next full line as the reply. Bytes read past that newline stay
 * in pending_ for the next call. Closing the write end tells the child to finish, so Wait does
 * that before it reaps, and the destructor relies on it. Kill ends the child by signal and then
 * reaps it through Wait as well.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veldor::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int input[2];
    int output[2];
    // Close-on-exec keeps one child from inheriting another's pipes; a copy of the write end held
    // elsewhere would keep that child from seeing the end of its input. The dup2 copies below do
    // not carry the flag.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // While this copy stayed open, a read would not report the end of output after the child is
    // gone.
    close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv.front());
    }
}

ChildProcess::~ChildProcess() {
    Wait();
    if (fromChild_ >= 0) close(fromChild_);
}

std::string ChildProcess::Ask(const std::string& line, int timeoutSeconds) {
    const std::string message = line + "\n";
    if (write(toChild_, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
        throw std::runtime_error("child does not listen");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string reply = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return reply;
        }
        // Worked out anew each round, so a reply in several pieces shares one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{fromChild_, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("no reply to: " + line);
        char chunk[512];
        const ssize_t got = read(fromChild_, chunk, sizeof chunk);
        if (got <= 0) throw std::runtime_error("child ended before replying to: " + line);
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

int ChildProcess::Wait() {
    if (toChild_ >= 0) {
        close(toChild_);
        toChild_ = -1;
    }
    if (pid_ < 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // -1 stands for a child ended by a signal, as after Kill, and above for one already reaped.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::Kill() {
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    Wait();
}

}  // namespace veldor::test
