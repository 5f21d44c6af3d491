#include "core/meter/families/families.h"

#include <array>

std::span<const ProtocolFamily* const> protocolFamilies()
{
    static const std::array<const ProtocolFamily*, ProtocolCount> all = {
        &fs9721Family(),  &dtm0660Family(), &fs9922Family(),
        &ascii11Family(), &es519xxFamily(), &ascii14PolledFamily(),
    };
    return all;
}

const ProtocolFamily& protocolFamily(Protocol id)
{
    for (const ProtocolFamily* family : protocolFamilies()) {
        if (family->id == id)
            return *family;
    }
    return fs9721Family();
}

std::optional<Protocol> protocolByName(QStringView name)
{
    for (const ProtocolFamily* family : protocolFamilies()) {
        const QLatin1StringView known(family->name.data(), qsizetype(family->name.size()));
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return family->id;
    }
    return std::nullopt;
}

QString protocolName(Protocol id)
{
    const std::string_view name = protocolFamily(id).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
