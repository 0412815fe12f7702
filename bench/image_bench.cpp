// Speed of stb_image.load and load_from_string, as ratios against the bare decoder call on
// the same bytes, measured in the same run.
//
// The images are made here: a 1024 × 1024 RGBA PNG and RGB JPEG (quality 90) of gradients
// and noise, written to a temporary folder. The real side is a Lua loop over the module's
// function; the baseline is a C loop over stbi_load (or stbi_load_from_memory) and
// stbi_image_free, from a private copy of the same stb_image release built with the same
// flags. So the ratio is the cost of the binding: argument checks, the module's reading and
// checks of the input, copying the pixels into a Lua string and collecting it. Rounds
// alternate between the two sides and the median ratio is reported: these machines are
// shared and noisy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <lua.hpp>

#include "image/stb_image_module.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PSD
#include <stb_image.h>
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

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bare decoder, n times.
double time_baseline(const Case& c, const std::string& bytes, int n)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        int w, h, comp;
        stbi_uc* pixels = c.from_string
                              ? stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                      static_cast<int>(bytes.size()), &w, &h, &comp, 0)
                              : stbi_load(c.path.c_str(), &w, &h, &comp, 0);
        if (!pixels) {
            std::fprintf(stderr, "%s: %s\n", c.name.c_str(), stbi_failure_reason());
            std::exit(1);
        }
        stbi_image_free(pixels);
    }
    return seconds_since(start);
}

// A state whose global `run(n)` calls the module's function n times on the case's input.
lua_State* new_real_state(const Case& c, const std::string& bytes)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_stb_image);
    lua_call(L, 0, 1);
    lua_setglobal(L, "stb_image");
    lua_pushlstring(L, c.from_string ? bytes.data() : c.path.data(), c.from_string ? bytes.size() : c.path.size());
    lua_setglobal(L, "input");
    const char* source = c.from_string
                             ? "local f, s = stb_image.load_from_string, input "
                               "function run(n) for i = 1, n do assert(f(s)) end end"
                             : "local f, s = stb_image.load, input "
                               "function run(n) for i = 1, n do assert(f(s)) end end";
    if (luaL_dostring(L, source) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return L;
}

double time_real(lua_State* L, int n)
{
    lua_getglobal(L, "run");
    lua_pushinteger(L, n);
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return seconds_since(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("image_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "rgba.png").string(), jpeg = (dir / "rgb.jpg").string();
    const std::vector<unsigned char> rgba = test_pixels(4), rgb = test_pixels(3);
    if (!stbi_write_png(png.c_str(), side, side, 4, rgba.data(), side * 4) ||
        !stbi_write_jpg(jpeg.c_str(), side, side, 3, rgb.data(), 90)) {
        std::fprintf(stderr, "cannot write the test images in %s\n", dir.c_str());
        return 1;
    }

    const Case cases[] = {
        {"load 1024x1024 RGBA PNG", png, false},
        {"load 1024x1024 RGB JPEG", jpeg, false},
        {"load_from_string 1024x1024 PNG", png, true},
        {"load_from_string 1024x1024 JPEG", jpeg, true},
    };
    std::printf("%-36s %12s %12s %8s  %s\n", "case", "ns/op", "baseline", "ratio", "target");
    for (const Case& c : cases) {
        const std::string bytes = read_file(c.path);
        lua_State* L = new_real_state(c, bytes);
        time_real(L, 2); // warm up caches, the allocator and the file cache
        time_baseline(c, bytes, 2);

        std::vector<double> real_times, baseline_times, ratios;
        for (int round = 0; round < rounds; ++round) {
            const double r = time_real(L, iterations);
            const double b = time_baseline(c, bytes, iterations);
            real_times.push_back(r);
            baseline_times.push_back(b);
            ratios.push_back(r / b);
        }
        std::printf("%-36s %12.1f %12.1f %7.2fx  %s\n", c.name.c_str(), median(real_times) / iterations * 1e9,
                    median(baseline_times) / iterations * 1e9, median(ratios), "<= 1.1");
        lua_close(L);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
