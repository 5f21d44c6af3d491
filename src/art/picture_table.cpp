#include "art/picture_table.h"

PictureTable::PictureTable()
{
    for (const PictureEntry& entry : pictureCatalogue())
        pictures_.emplace(entry.id, entry.draw(entry.size));
}

const QImage& PictureTable::picture(PictureId id) const
{
    static const QImage none;
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? none : it->second;
}

QSize PictureTable::size(PictureId id) const
{
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? QSize() : it->second.size();
}

bool PictureTable::contains(PictureId id) const
{
    return pictures_.count(id) != 0;
}
