/*
 * Decodes PNG files into packed pixel arrays through cairo, measures what share of two pictures'
 * pixels differ beyond a tolerance, and judges a screenshot by that share. CheckAgainstReference
 * drives the rest: it reads both files, hands them to Compare, and on a mismatch between
 * equal-sized pictures saves what DiffPicture paints. Alpha takes no part in the comparison. No
 * state is kept between calls.
 */
#include "screen_compare.h"

#include <cairo.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace qb::test {

bool ReadPng(const std::string& path, Picture& out, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // cairo hands back a surface object even when loading fails, so failure shows only in its
    // status, and that surface still has to be destroyed. `out` is left untouched on this path.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        error = path + ": " + cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    // Pending drawing must be flushed before the pixel memory is read directly.
    cairo_surface_flush(surface);
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // RGB24 leaves the top byte of each pixel undefined. Forcing it to FF below makes equal
    // pictures equal as whole 32-bit values too.
    const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    out.argb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // The stride is in bytes and may include padding, so source rows are found by stride while
        // `out` is packed by width.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < out.width; ++x) {
            uint32_t p = row[x];
            out.argb[static_cast<size_t>(y) * out.width + x] = opaque ? (p | 0xFF000000u) : p;
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

bool WritePng(const std::string& path, const Picture& picture) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, picture.width);
    std::vector<unsigned char> bytes(static_cast<size_t>(stride) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(bytes.data() + static_cast<size_t>(y) * stride,
                    picture.argb.data() + static_cast<size_t>(y) * picture.width,
                    static_cast<size_t>(picture.width) * 4);
    }
    // The surface borrows `bytes` rather than copying it, so the buffer has to outlive the
    // surface. RGB24 also means the alpha of `picture` is not stored.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(bytes.data(), CAIRO_FORMAT_RGB24,
                                                                   picture.width, picture.height, stride);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

namespace {

// The largest gap among blue, green and red; the loop stops before the alpha byte. 0xFF204060
// against 0xFF2A4A6A gives 10. Casting to int before subtracting keeps a negative gap from
// wrapping.
int ChannelDifference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

}  // namespace

Difference Compare(const Picture& a, const Picture& b, int channelTolerance) {
    Difference d;
    // Unequal or empty pictures keep the defaults, a full mismatch, which also keeps the division
    // below away from zero.
    if (a.width != b.width || a.height != b.height || a.argb.empty()) return d;
    d.sameSize = true;
    // The default of 255 would win every max, so it is cleared before the scan.
    d.worstChannel = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        const int c = ChannelDifference(a.argb[i], b.argb[i]);
        d.worstChannel = std::max(d.worstChannel, c);
        if (c > channelTolerance) ++differing;
    }
    d.differingShare = static_cast<double>(differing) / static_cast<double>(a.argb.size());
    return d;
}

Picture DiffPicture(const Picture& a, const Picture& b, int channelTolerance) {
    Picture out = a;
    if (a.width != b.width || a.height != b.height) return out;
    for (size_t i = 0; i < a.argb.size(); ++i) {
        if (ChannelDifference(a.argb[i], b.argb[i]) > channelTolerance) {
            out.argb[i] = 0xFFFF0000u;
        } else {
            // Each channel is squeezed into 140 to 225 (0 / 3 + 140 to 255 / 3 + 140), so none
            // spills into its neighbour and no faded pixel can pass for the pure red.
            uint32_t p = a.argb[i];
            uint32_t r = ((p >> 16) & 0xFF) / 3 + 140, g = ((p >> 8) & 0xFF) / 3 + 140, bl = (p & 0xFF) / 3 + 140;
            out.argb[i] = 0xFF000000u | (r << 16) | (g << 8) | bl;
        }
    }
    return out;
}

std::string CheckAgainstReference(const std::string& name, const std::string& actualPath) {
    namespace fs = std::filesystem;
    const fs::path reference = fs::path(QB_FIXTURES_DIR) / "screens" / (name + ".png");
    Picture actual;
    std::string error;
    if (!ReadPng(actualPath, actual, error)) return "no screenshot: " + error;
    const char* update = getenv("QUOBBEL_UPDATE_SCREENS");
    // Only the exact value 1 switches to writing. The screenshot has already been read by now, so
    // an unreadable one never replaces a reference.
    if (update != nullptr && std::string(update) == "1") {
        fs::create_directories(reference.parent_path());
        fs::copy_file(actualPath, reference, fs::copy_options::overwrite_existing);
        return "";
    }
    Picture expected;
    if (!ReadPng(reference.string(), expected, error)) {
        return "no reference picture (" + error + "); take it with QUOBBEL_UPDATE_SCREENS=1";
    }
    const Difference d = Compare(actual, expected, CHANNEL_TOLERANCE);
    // The limit itself still passes: in a 100 x 100 picture 40 differing pixels are accepted and
    // 41 are not.
    if (d.sameSize && d.differingShare <= MAX_DIFFERING_SHARE) return "";
    const fs::path diffPath = fs::path(actualPath).replace_extension(".diff.png");
    if (d.sameSize) WritePng(diffPath.string(), DiffPicture(actual, expected, CHANNEL_TOLERANCE));
    std::ostringstream message;
    if (!d.sameSize) {
        message << name << ": size " << actual.width << "x" << actual.height << ", reference "
                << expected.width << "x" << expected.height;
    } else {
        message << name << ": " << d.differingShare * 100.0 << " % of the pixels differ (at most "
                << MAX_DIFFERING_SHARE * 100.0 << " %); see " << actualPath << " and " << diffPath.string();
    }
    return message.str();
}

}  // namespace qb::test
