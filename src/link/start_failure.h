#pragma once

// Why a meter session did not start, as a value: the step that failed and, where
// the system gave one, its reason. Each program words it for its own users.

#include <QString>

struct StartFailure {
    enum class Step {
        AlreadyOpen,  // a port is open already: Stop comes first
        NoPort,       // no port name was given
        OpenPort,     // the port could not be opened; `reason` says why
        StartThreads, // the reader or the sampling thread could not be started
    };

    Step step = Step::OpenPort;
    QString reason; // the system's words, naming the device; empty when it gave none
};
