// A peer at the broker's address that accepts each connection (MQTT 5 CONNACK)
// and drops it a moment later, as a flapping broker or an id taken over does:
// how many connections the publisher makes in a window, and how many times it
// says the broker is unreachable. A back-off that holds keeps both small (1, 2,
// 4, 8, 16, 30 s apart); one that restarts at every accepted connection makes
// one a second or so.
//
// Usage: bench_mqtt_flapping [SECONDS]   (default 40)

#include "net/reading_publisher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 40;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("bench_mqtt_flapping: listen");
        return 1;
    }
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    std::thread peer([&] {
        while (!done) {
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0)
                continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++accepted;
            char connect[1024];
            if (::read(client, connect, sizeof connect) > 0) {
                const char connack[] = {0x20, 0x03, 0x00, 0x00, 0x00};
                ::send(client, connack, sizeof connack, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            ::close(client);
        }
    });

    PublisherSettings settings;
    settings.broker.host = QStringLiteral("127.0.0.1");
    settings.broker.port = ntohs(address.sin_port);
    settings.meterId = QStringLiteral("flap");
    ReadingPublisher publisher(settings);
    int unreachable = 0;
    QObject::connect(&publisher, &ReadingPublisher::unreachable, [&] { ++unreachable; });
    publisher.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    publisher.stop(std::chrono::milliseconds(0));
    done = true;
    peer.join();
    ::close(listener);
    std::printf("flapping peer, %d s: %d connections accepted, %d 'unreachable' reports "
                "(a reconnect every second would be about %d)\n",
                seconds, accepted.load(), unreachable, seconds);
    return 0;
}
