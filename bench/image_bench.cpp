// Speed of stb_image.load and load_from_string, as ratios against the bare decoder call on
// the same bytes, measured in the same run.
//
// The images are made here: a 1024 × 1024 RGBA PNG and RGB JPEG (quality 90) of gradients
// and noise, written to a temporary folder. The real side is a Lua loop over the module's
// function, ended by a full collection inside its timing so that its garbage is not left for
// the baseline's turn; the baseline is a C loop over stbi_load (or stbi_load_from_memory) and
// free of plain stb_image as it comes (image::bare): its memory not zero-filled, no size or
// table checks, files read through stb_image's own callbacks. It is compiled from the same
// copy the module links (a second copy placed elsewhere ran a tenth faster or slower by that
// alone), but it does not run the same code as the module. So the ratio is the cost of the
// binding (argument checks, copying the pixels into a Lua string and collecting it) plus what
// the module adds to keep damaged files harmless. Rounds alternate between the two sides and
// the median ratio is reported: these machines are shared and noisy.
//
// Both sides run with the host's own setting of glibc's allocator (host/heap_settings.h), as
// the shipped executable does: the benchmark measures what ships. Without it, the freed pixel
// strings' heap goes back to the system between batches and each decode writes into new pages,
// which costs both sides alike in the host but moves this benchmark's ratio with the luck of
// heap layout (the baseline frees each image at once, the real side leaves it to the collector).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <lua.hpp>

#include "heap_settings.h"
#include "image/stb_image_module.h"
#include "lua_loop.h"

#include "image/decoder.h"
#include "image_bare.h"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int side = 1024;

std::vector<unsigned char> test_pixels(int components)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(side) * side * components);
    unsigned noise = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < components; ++c) {
                noise = noise * 1103515245 + 12345;
                const int v = (x * (c + 1) + y * (3 - c % 3)) / 8 + static_cast<int>((noise >> 16) % 9);
                pixels[(static_cast<size_t>(y) * side + x) * components + c] = static_cast<unsigned char>(v);
            }
    return pixels;
}

std::string read_file(const std::string& path)
{
    std::string data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            data.append(chunk, got);
        std::fclose(f);
    }
    return data;
}

struct Case {
    std::string name;
    std::string path;
    bool from_string;
};

// The bare decoder, n times.
double time_baseline(const Case& c, const std::string& bytes, int n)
{
    return bench::seconds([&] {
        for (int i = 0; i < n; ++i) {
            int w, h, comp;
            const auto* input = reinterpret_cast<const unsigned char*>(bytes.data());
            unsigned char* pixels =
                c.from_string
                    ? image::bare::stbi_load_from_memory(input, static_cast<int>(bytes.size()), &w, &h, &comp, 0)
                    : image::bare::stbi_load(c.path.c_str(), &w, &h, &comp, 0);
            if (!pixels) {
                std::fprintf(stderr, "%s: %s\n", c.name.c_str(), image::failure_reason());
                std::exit(1);
            }
            image::free_pixels(pixels);
        }
    });
}

// A state holding, at the top of its stack, a loop that calls the module's function n times on
// the case's input.
lua_State* new_real_state(const Case& c, const std::string& bytes)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_stb_image);
    lua_call(L, 0, 1);
    lua_setglobal(L, "stb_image");
    lua_pushlstring(L, c.from_string ? bytes.data() : c.path.data(), c.from_string ? bytes.size() : c.path.size());
    lua_setglobal(L, "input");
    bench::load_loop(L, c.name.c_str(),
                     c.from_string ? "local f, s = stb_image.load_from_string, input "
                                     "return function(n) for i = 1, n do assert(f(s)) end end"
                                   : "local f, s = stb_image.load, input "
                                     "return function(n) for i = 1, n do assert(f(s)) end end");
    return L;
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    host::keep_heap_for_reuse();

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("image_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "rgba.png").string(), jpeg = (dir / "rgb.jpg").string();
    const std::string tga = (dir / "rgba.tga").string(), bmp = (dir / "rgb.bmp").string();
    const std::vector<unsigned char> rgba = test_pixels(4), rgb = test_pixels(3);
    if (!stbi_write_png(png.c_str(), side, side, 4, rgba.data(), side * 4) ||
        !stbi_write_jpg(jpeg.c_str(), side, side, 3, rgb.data(), 90) ||
        !stbi_write_tga(tga.c_str(), side, side, 4, rgba.data()) ||
        !stbi_write_bmp(bmp.c_str(), side, side, 3, rgb.data())) {
        std::fprintf(stderr, "cannot write the test images in %s\n", dir.c_str());
        return 1;
    }

    const Case cases[] = {
        {"load 1024x1024 RGBA PNG", png, false},
        {"load 1024x1024 RGB JPEG", jpeg, false},
        {"load_from_string 1024x1024 PNG", png, true},
        {"load_from_string 1024x1024 JPEG", jpeg, true},
        // image::bare is stb_image as it comes (its memory not zero-filled, no size check, a
        // file read through its callbacks), so every ratio holds what the module adds to keep
        // damaged files harmless. These two formats' decoding is little more than a copy: here
        // the zero-filled memory and the header check weigh most. (Both images are written
        // here like the others: a run-length RGBA TGA and an RGB BMP.)
        {"load 1024x1024 RGBA TGA (RLE)", tga, false},
        {"load 1024x1024 RGB BMP", bmp, false},
        {"load_from_string 1024x1024 TGA", tga, true},
        {"load_from_string 1024x1024 BMP", bmp, true},
    };
    bench::print_header();
    for (const Case& c : cases) {
        const std::string bytes = read_file(c.path);
        lua_State* L = new_real_state(c, bytes);
        auto real_run = [&](int n) {
            return bench::seconds([&] {
                bench::time_loop(L, n);
                lua_gc(L, LUA_GCCOLLECT, 0);
            });
        };
        real_run(2); // warm up caches, the allocator and the file cache
        time_baseline(c, bytes, 2);

        bench::compare(c.name.c_str(), "<= 1.1", rounds, iterations, [&] { return real_run(iterations); },
                       [&] { return time_baseline(c, bytes, iterations); });
        lua_close(L);
    }
    // The decoder alone, without Lua: the module's decoding from memory (zero-filled memory,
    // the header's size check, the JPEG table check) against stb_image as it comes.
    for (const auto& [name, path] : {std::pair{"decoder 1024x1024 PNG", png}, std::pair{"decoder 1024x1024 JPEG", jpeg},
                                     std::pair{"decoder 1024x1024 TGA", tga}, std::pair{"decoder 1024x1024 BMP", bmp}}) {
        const std::string bytes = read_file(path);
        const Case c{name, path, true};
        auto decode = [&](int n) {
            return bench::seconds([&] {
                for (int i = 0; i < n; ++i) {
                    const image::decoded d =
                        image::load_memory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0);
                    if (!d.pixels)
                        std::exit(1);
                    image::free_pixels(d.pixels);
                }
            });
        };
        decode(2);
        time_baseline(c, bytes, 2);
        bench::compare(name, "<= 1.1", rounds, iterations, [&] { return decode(iterations); },
                       [&] { return time_baseline(c, bytes, iterations); });
    }
    std::filesystem::remove_all(dir);
    return 0;
}
