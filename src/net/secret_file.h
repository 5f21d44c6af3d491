#pragma once

// Reads a small file the user names for a secret or a certificate (a password
// file, a CA file): a regular file only, so that a FIFO with no writer or a
// device (/dev/zero) is refused at once instead of hanging deaf to Ctrl+C or
// growing without end, and no more than `maxBytes`.

#include <QByteArray>
#include <QString>

struct SecretFile {
    bool ok = false;
    QByteArray bytes;
    bool readableByOthers = false; // group or world may read it
    QString error;                 // "cannot read the password file F: ..."
};

// `what` names the file in the error ("the password file").
SecretFile readSecretFile(const QString& path, qint64 maxBytes, const QString& what);
