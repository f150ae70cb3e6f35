// quobbel-pictures.so: the game's pictures and PNG files, painted with cairo.

#include "art/paint/pictures.h"
#include "art/paint/png_file.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

namespace {

qb::PaintedPicture Paint(const std::string& id, int scale) { return qb::paint::PaintPicture(id, scale); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const qb::PicturesModule* quobbel_pictures_module() {
    static const qb::PicturesModule table{
        .paint = &Paint, .commonIds = &qb::paint::CommonPictureIds, .writePng = &qb::paint::WritePng};
    return &table;
}
