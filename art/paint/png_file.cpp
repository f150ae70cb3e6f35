#include "art/paint/png_file.h"

#include <cairo.h>

namespace qb::paint {

bool WritePng(const std::string& path, const unsigned char* xrgb, int width, int height, int stride,
              std::string& why) {
    if (width <= 0 || height <= 0 || stride < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
        why = "no pixels";
        return false;
    }
    // cairo only reads the pixels here.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(xrgb),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        why = cairo_status_to_string(status);
        return false;
    }
    return true;
}

}  // namespace qb::paint
