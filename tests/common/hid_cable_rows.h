#pragma once

// Rows of a data-driven test: every streaming family through each HID bridge,
// named "es519xx via 8-byte", with columns "bridge" and "protocol".

#include "core/meter/protocol_family.h"
#include "core/ports/hid_bridge.h"

#include <QByteArray>
#include <QtTest>

Q_DECLARE_METATYPE(HidBridge)
Q_DECLARE_METATYPE(Protocol)

inline void addStreamingFamilyBridgeRows()
{
    QTest::addColumn<HidBridge>("bridge");
    QTest::addColumn<Protocol>("protocol");
    for (const ProtocolFamily* family : protocolFamilies()) {
        if (family->hostSends)
            continue;
        for (HidBridge bridge : {HidBridge::Ch9325, HidBridge::Cp2110}) {
            const QByteArray name =
                QByteArray(family->name.data(), qsizetype(family->name.size())) +
                (bridge == HidBridge::Ch9325 ? " via 8-byte" : " via 64-byte");
            QTest::newRow(name.constData()) << bridge << family->id;
        }
    }
}
