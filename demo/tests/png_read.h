// Test helper: reads the program's stored-deflate RGB screenshots.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct png_image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB, rows from the top
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

bool png_read_rgb(const char *path, png_image *out);
