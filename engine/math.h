/*
 * Small value types for points, sizes and colours, with the arithmetic that placing elements
 * needs.
 */
#pragma once

#include <cmath>

namespace qb {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float k) const { return {x * k, y * k, z * k}; }
    // Exact comparison without tolerance, so results reached by different roundings may differ.
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Distance in the board plane; depth never matters for drops.
inline float DistanceXY(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    // (0, 0, 5) and (3, 4, 9) are 5 apart.
    return std::sqrt(dx * dx + dy * dy);
}

struct Color {
    unsigned char r = 255, g = 255, b = 255, a = 255;
};

}  // namespace qb
