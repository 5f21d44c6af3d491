// Preloaded into a program under test: hidraw nodes played by simulated cables,
// through the program's real system calls. With ORVEX_FAKE_HIDRAW_DIR=DIR set,
//   - opening /dev/hidrawN opens DIR/dev/hidrawN, a unix SOCK_SEQPACKET socket a
//     simulated cable listens on: the program gets the connected end, where a
//     read() gets one input report and a write() sends one output report, as
//     from hidraw; a missing socket is ENOENT, one it may not write EACCES;
//   - /sys/class/hidraw/... is read from DIR/sys/class/hidraw/...;
//   - HIDIOCGRAWINFO, HIDIOCGRAWNAME, HIDIOCSFEATURE and HIDIOCGFEATURE on such a
//     descriptor are asked of the cable over a second connection, so that the
//     reports' own channel carries nothing else. Each feature report set is
//     appended to ORVEX_FAKE_HIDRAW_LOG, when given, as "hidrawN XX XX ...".
// Without ORVEX_FAKE_HIDRAW_DIR every call goes through unchanged.

#include "link/simulated_hid_wire.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Descriptors index the table directly. openNode refuses a played node numbered 4096 or above with
// EMFILE; close and ioctl pass such numbers straight on.
constexpr int MaxFd = 4096;

// What is kept for each played descriptor. A control of -1 marks a descriptor that is not played,
// which is also the state of an untouched entry.
struct FakeNode {
    int control = -1;
    std::string node;
};

// Not recursive, and the close() below takes it: code holding this lock must not call ::close.
std::mutex& tableLock()
{
    static std::mutex lock;
    return lock;
}

// Built on first use, since another library's initializer may call open() or close() before this
// library's own globals would be ready.
std::array<FakeNode, MaxFd>& table()
{
    static std::array<FakeNode, MaxFd> nodes;
    return nodes;
}

// RTLD_NEXT searches after this library, so a wrapper reaches libc's function and not itself. F
// has to match the real signature, as nothing checks the cast.
template <typename F> F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

const char* fakeDir()
{
    const char* dir = std::getenv("ORVEX_FAKE_HIDRAW_DIR");
    return dir && *dir ? dir : nullptr;
}

bool startsWith(const char* path, const char* prefix)
{
    return path && std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

// The path the program meant, moved into the fake folder where it is played.
std::string mapped(const char* path)
{
    const char* dir = fakeDir();
    if (!dir || !path)
        return {};
    // With DIR as /tmp/f, /dev/hidraw0 becomes /tmp/f/dev/hidraw0. An empty result tells callers
    // to leave the path alone.
    if (startsWith(path, "/dev/hidraw") || startsWith(path, "/sys/class/hidraw"))
        return std::string(dir) + path;
    return {};
}

// The first message on a new connection is the role byte, by which the cable tells the report
// channel from the control channel. Failure is -1 with errno set, as from open().
int connectTo(const std::string& path, char role, int flags)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, because the terminating null needs a
    // byte.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int type = SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0);
    const int fd = ::socket(AF_UNIX, type, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, &role, 1, MSG_NOSIGNAL) != 1) {
        // A socket file nobody listens on any more counts as an unplugged cable, hence ENOENT. The
        // value is saved first because close() may change errno.
        const int error = errno == ECONNREFUSED ? ENOENT : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Opens a played node: the report channel, then the control channel beside it.
int openNode(const std::string& path, int flags)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    if (!S_ISSOCK(st.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    const int data = connectTo(path, FakeHidrawWire::DataRole, flags);
    if (data < 0)
        return -1;
    // Close-on-exec whatever the program asked for: it does not know this descriptor exists and
    // could not close it in a child.
    const int control = connectTo(path, FakeHidrawWire::ControlRole, O_CLOEXEC);
    if (control < 0 || data >= MaxFd) {
        const int error = control < 0 ? errno : EMFILE;
        ::close(data);
        if (control >= 0)
            ::close(control);
        errno = error;
        return -1;
    }
    // Applied only now, so that connecting and sending the role could block; the control channel
    // stays blocking, as ask() waits for its answer.
    if (flags & O_NONBLOCK)
        ::fcntl(data, F_SETFL, ::fcntl(data, F_GETFL) | O_NONBLOCK);
    std::lock_guard lock(tableLock());
    // The name is the last part of the path, such as hidraw0, and serves the log.
    table()[data] = {control, path.substr(path.rfind('/') + 1)};
    return data;
}

// Three ways out: an unmapped path goes to the real function unchanged, a device node becomes a
// pair of sockets, and a sysfs path is an ordinary file opened at its new place.
int openMapped(const char* path, int flags, mode_t mode, int (*pass)(const char*, int, ...))
{
    const std::string moved = mapped(path);
    if (moved.empty())
        return pass(path, flags, mode);
    if (startsWith(path, "/dev/hidraw"))
        return openNode(moved, flags);
    return pass(moved.c_str(), flags, mode);
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

// One question to the cable and its answer; false when the cable is gone.
bool ask(int control, const std::uint8_t* question, std::size_t size, std::uint8_t* answer,
         std::size_t room, std::size_t& got)
{
    // SOCK_SEQPACKET keeps message boundaries, so one send is one whole question and one recv one
    // whole answer.
    if (::send(control, question, size, MSG_NOSIGNAL) != ssize_t(size))
        return false;
    ssize_t n = -1;
    do {
        n = ::recv(control, answer, room, 0);
    } while (n < 0 && errno == EINTR);
    // Zero means the cable closed its end.
    if (n <= 0)
        return false;
    got = std::size_t(n);
    return true;
}

void logFeature(const std::string& node, const std::uint8_t* report, std::size_t size)
{
    const char* log = std::getenv("ORVEX_FAKE_HIDRAW_LOG");
    if (!log || !*log)
        return;
    std::string line = node;
    // Room for a space, two digits and the null.
    char hex[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, " %02x", report[i]);
        line += hex;
    }
    line += '\n';
    // The real open, so the log's path is never mapped. O_APPEND with one write per line puts each
    // line at the file's current end, even with several processes logging.
    const int fd = real<int (*)(const char*, int, ...)>("open")(
        log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)::write(fd, line.data(), line.size());
        ::close(fd);
    }
}

int answerIoctl(int fd, const FakeNode& node, unsigned long request, void* argument)
{
    // The program's buffer size is encoded in the request number itself; every copy into the
    // buffer below is limited by it.
    const unsigned size = _IOC_SIZE(request);
    const unsigned number = _IOC_NR(request);
    auto* bytes = static_cast<std::uint8_t*>(argument);
    std::uint8_t answer[FakeHidrawWire::MaxMessage];
    std::size_t got = 0;
    if (_IOC_TYPE(request) != 'H') {
        errno = ENOTTY;
        return -1;
    }
    if (request == HIDIOCGRAWINFO) {
        const std::uint8_t question = FakeHidrawWire::AskInfo;
        if (!ask(node.control, &question, 1, answer, sizeof answer, got) ||
            got < sizeof(hidraw_devinfo)) {
            errno = EIO;
            return -1;
        }
        std::memcpy(argument, answer, sizeof(hidraw_devinfo));
        return 0;
    }
    // Name and feature requests carry a caller-chosen size, so only their number can be compared,
    // unlike the fixed HIDIOCGRAWINFO above.
    if (number == _IOC_NR(HIDIOCGRAWNAME(0))) {
        const std::uint8_t question = FakeHidrawWire::AskName;
        if (!ask(node.control, &question, 1, answer, sizeof answer, got)) {
            errno = EIO;
            return -1;
        }
        // One byte is kept for the null: a 20-byte name in a 16-byte buffer gives 15 bytes, a null
        // at index 15 and a return of 15.
        const std::size_t length = std::min<std::size_t>(got, size ? size - 1 : 0);
        std::memcpy(bytes, answer, length);
        if (size)
            bytes[length] = 0;
        return int(length);
    }
    if (number == _IOC_NR(HIDIOCSFEATURE(0)) || number == _IOC_NR(HIDIOCGFEATURE(0))) {
        const bool set = number == _IOC_NR(HIDIOCSFEATURE(0));
        // The question puts a command byte before the report, so the report may be at most
        // MaxMessage - 1 bytes.
        if (size == 0 || size + 1 > sizeof answer) {
            errno = EINVAL;
            return -1;
        }
        std::uint8_t question[FakeHidrawWire::MaxMessage];
        question[0] = set ? FakeHidrawWire::SetFeature : FakeHidrawWire::GetFeature;
        // Setting sends the whole report. Getting sends just its first byte, the report number,
        // since the rest of the buffer is there for the answer.
        std::memcpy(question + 1, bytes, set ? size : 1);
        if (!ask(node.control, question, set ? size + 1 : 2, answer, sizeof answer, got)) {
            errno = EIO;
            return -1;
        }
        // Logged only after the cable has answered, so a report it never acknowledged leaves no
        // line; the answer's content is not looked at.
        if (set) {
            logFeature(node.node, bytes, size);
            return int(size);
        }
        const std::size_t length = std::min<std::size_t>(got, size);
        std::memcpy(bytes, answer, length);
        return int(length);
    }
    (void)fd;
    errno = EINVAL;
    return -1;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openMapped(path, flags, mode, real<int (*)(const char*, int, ...)>("open"));
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openMapped(path, flags, mode, real<int (*)(const char*, int, ...)>("open64"));
}

// glibc's fortified headers call this in place of open() when the flags are not a compile-time
// constant and no mode is given; without it such calls would bypass the mapping.
int __open_2(const char* path, int flags)
{
    return openMapped(path, flags, 0, real<int (*)(const char*, int, ...)>("open"));
}

int __open64_2(const char* path, int flags)
{
    return openMapped(path, flags, 0, real<int (*)(const char*, int, ...)>("open64"));
}

int openat(int dirFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    // An absolute path makes dirFd irrelevant, so a mapped one can take the same route as open().
    // Relative paths are never mapped.
    if (path[0] == '/' && !mapped(path).empty())
        return openMapped(path, flags, mode, real<int (*)(const char*, int, ...)>("open"));
    return real<int (*)(int, const char*, int, ...)>("openat")(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (path[0] == '/' && !mapped(path).empty())
        return openMapped(path, flags, mode, real<int (*)(const char*, int, ...)>("open64"));
    return real<int (*)(int, const char*, int, ...)>("openat64")(dirFd, path, flags, mode);
}

// Needs its own wrapper because libc opens the directory internally, without passing through the
// open() above.
DIR* opendir(const char* path)
{
    const std::string moved = mapped(path);
    return real<DIR* (*)(const char*)>("opendir")(moved.empty() ? path : moved.c_str());
}

int close(int fd)
{
    if (fd >= 0 && fd < MaxFd) {
        int control = -1;
        {
            std::lock_guard lock(tableLock());
            control = table()[fd].control;
            // Cleared before the descriptor is really closed: afterwards another thread could be
            // given the same number, and its new entry would be wiped.
            table()[fd] = {};
        }
        if (control >= 0)
            real<int (*)(int)>("close")(control);
    }
    return real<int (*)(int)>("close")(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (fd >= 0 && fd < MaxFd) {
        FakeNode node;
        {
            std::lock_guard lock(tableLock());
            // Copied so that the lock is free while the cable is asked; a slow answer then holds
            // up no other open, close or ioctl.
            node = table()[fd];
        }
        if (node.control >= 0)
            return answerIoctl(fd, node, request, argument);
    }
    return real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, argument);
}

} // extern "C"
