#pragma once
// Screenshots of the game's own framebuffer: read back before the swap, written as PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace glfw2::screenshot {

struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows bottom-up, as OpenGL reads them
};

// Reads the back buffer of the current context (width x height from the origin) into out,
// leaving the game's pixel store, pixel transfer and read buffer settings as they were.
void read_back_buffer(int width, int height, picture& out);

// Writes the picture as an 8-bit RGB PNG, top row first. 0, or the errno value of the first
// step that failed (creating, writing, flushing or closing the file; EINVAL for no pixels).
int write_png(const std::string& path, const picture& p);

} // namespace glfw2::screenshot
