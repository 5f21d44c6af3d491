// Holds pseudo-terminals open for tst_port_holders, as other programs on the
// machine do, until its standard input ends:
//   pty_holder hold PATH         the line PATH, as a terminal program holds it
//   pty_holder own               a new line of its own through /dev/ptmx, both
//                                ends, as a simulated meter does; says its path
//   pty_holder instance DIR N    in a mount namespace of its own (as a container
//                                or a second login has), a fresh devpts at DIR and
//                                its line N, both ends; a child of it holds only
//                                the line, and its pid is said
// Prints "ready ..." once it holds them; "unsupported: ..." and exits 3 when this
// machine does not let it make a devpts of its own.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void waitForEndOfInput()
{
    for (;;) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            return;
    }
}

int unsupported(const char* what)
{
    std::printf("unsupported: %s: %s\n", what, std::strerror(errno));
    return 3;
}

bool writeFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of our own: directly when privileged, else inside a user
// namespace of our own, as an unprivileged container runtime does.
bool ownMountNamespace()
{
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeFile("/proc/self/setgroups", "deny");
    return writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

int foreignInstance(const std::string& dir, long wanted)
{
    if (!ownMountNamespace())
        return unsupported("unshare");
    // Nothing mounted here may reach the namespace we came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return unsupported("private mounts");
    if (::mount("devpts", dir.c_str(), "devpts", MS_NOSUID | MS_NOEXEC,
                "newinstance,ptmxmode=0666,mode=0620") != 0)
        return unsupported("devpts");

    // A fresh instance numbers its lines from 0: open them up to the wanted one.
    std::vector<int> masters;
    int slave = -1;
    while (slave < 0) {
        const int master = ::open((dir + "/ptmx").c_str(), O_RDWR | O_NOCTTY);
        unsigned index = 0;
        int unlock = 0;
        if (master < 0 || ::ioctl(master, TIOCGPTN, &index) != 0 ||
            ::ioctl(master, TIOCSPTLCK, &unlock) != 0 || long(index) > wanted) {
            std::printf("failed: line %ld of the new devpts\n", wanted);
            return 1;
        }
        masters.push_back(master);
        if (long(index) == wanted)
            slave = ::open((dir + "/" + std::to_string(index)).c_str(), O_RDWR | O_NOCTTY);
    }
    if (slave < 0)
        return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int master : masters)
            ::close(master);
        waitForEndOfInput();
        return 0;
    }
    std::printf("ready %d\n", int(child));
    std::fflush(stdout);
    waitForEndOfInput();
    ::waitpid(child, nullptr, 0);
    return 0;
}

int ownLine()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return 1;
    const char* name = ::ptsname(master);
    if (!name || ::open(name, O_RDWR | O_NOCTTY) < 0)
        return 1;
    std::printf("ready %s\n", name);
    std::fflush(stdout);
    waitForEndOfInput();
    return 0;
}

int holdLine(const char* path)
{
    if (::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK) < 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    waitForEndOfInput();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 3)
        return holdLine(argv[2]);
    if (mode == "own" && argc == 2)
        return ownLine();
    if (mode == "instance" && argc == 4)
        return foreignInstance(argv[2], std::atol(argv[3]));
    return 2;
}
