/*
 * Fills a map from id to image once, in the constructor, using baked pixels where they exist and
 * drawing the rest, so that later lookups draw nothing.
 */
#include "art/picture_table.h"

#include "art/baked_pictures.h"

PictureTable::PictureTable(Drawn drawn)
{
    for (const PictureEntry& entry : pictureCatalogue()) {
        const bool viewsOwn =
            entry.kind == PictureKind::Dial || entry.kind == PictureKind::Background;
        if (drawn == Drawn::ForWindow && viewsOwn)
            continue;
        QImage baked = bakedPicture(entry.id);
        pictures_.emplace(entry.id, baked.isNull() ? entry.draw(entry.size) : std::move(baked));
    }
}

const QImage& PictureTable::picture(PictureId id) const
{
    // Static, so the reference returned for a missing picture stays valid after the call.
    static const QImage none;
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? none : it->second;
}

QSize PictureTable::size(PictureId id) const
{
    return pictureSize(id);
}

bool PictureTable::contains(PictureId id) const
{
    return pictures_.count(id) != 0;
}
