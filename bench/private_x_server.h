#pragma once

// A private X server for the benchmarks that need a real one: started in the constructor,
// ended with the object. Failures are thrown, so that what was started is ended on the way
// out.

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// A private X server; its display number comes back through -displayfd.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                     "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd waiting{fds[0], POLLIN, 0};
        char c = 0;
        while (c != '\n') {
            if (::poll(&waiting, 1, 10000) <= 0 || ::read(fds[0], &c, 1) != 1) {
                ::close(fds[0]);
                End();
                throw std::runtime_error("Xvfb gave no display number (is it installed?)");
            }
            number += c;
        }
        ::close(fds[0]);
        number.pop_back();
        display_ = ":" + number;
    }
    ~PrivateXServer() { End(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& Display() const { return display_; }

private:
    void End()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    pid_t pid_ = -1;
    std::string display_;
};
