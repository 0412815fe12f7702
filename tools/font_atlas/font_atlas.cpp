// font_atlas: rasterises a TrueType font at a few pixel sizes into one grey PNG atlas, and writes
// the glyphs' metrics as a Lua table beside it, for minkit.text. Run at build time:
//
//   font_atlas FONT.ttf OUTPUT_PREFIX SIZE...
//
// writes OUTPUT_PREFIX.png (one channel: coverage) and OUTPUT_PREFIX.lua. The glyphs are
// printable ASCII, the Latin-1 supplement, a few typographic marks and U+FFFD, the glyph drawn
// for what the atlas lacks. Sizes are em sizes in pixels; advances and offsets are whole pixels,
// so that text drawn at whole-pixel positions keeps every glyph on the pixel grid. The same
// font and sizes always give the same bytes (the packing and the Lua file's order are fixed).
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_rect_pack.h>
#include <stb_truetype.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int min_size = 6, max_size = 128;
constexpr int atlas_width = 1024, max_atlas_height = 4096;
constexpr int padding = 1;  // empty texels around each glyph, so filtering never reads a neighbour
constexpr int replacement = 0xFFFD;

std::vector<int> code_points() {
    std::vector<int> points;
    for (int c = 0x20; c <= 0x7E; ++c) points.push_back(c);
    for (int c = 0xA0; c <= 0xFF; ++c) points.push_back(c);
    // – — ‘ ’ ‚ “ ” „ † ‡ • … ‰ ‹ › € ™ and the replacement character.
    for (int c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021,
                  0x2022, 0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122, replacement})
        points.push_back(c);
    return points;
}

struct Glyph {
    int size, code_point, index;
    int advance, x_offset, y_offset, width, height;  // pixels; offsets from the pen on the baseline
    int x = 0, y = 0;                                // place in the atlas
};

struct SizeMetrics {
    int size, ascent, descent, line_height;
};

struct Kerning {
    int first, second, pixels;  // added to the advance of first when second follows it
};

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "font_atlas: %s\n", message.c_str());
    std::exit(1);
}

std::string base_name(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the bytes to path through a temporary file renamed into place, so that a failed run
// leaves no half-written output for the build to take as current.
void write_file(const std::string &path, const std::string &bytes) {
    std::string temporary = path + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file) fail("can't write '" + temporary + "': " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        fail("can't write '" + path + "'");
    }
}

void append_png(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), size);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) fail("usage: font_atlas FONT.ttf OUTPUT_PREFIX SIZE...");
    std::string font_path = argv[1], prefix = argv[2];

    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        char *end = nullptr;
        errno = 0;
        long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || errno != 0 || size < min_size || size > max_size)
            fail("bad size '" + std::string(argv[i]) + "': a whole number of pixels from " +
                 std::to_string(min_size) + " to " + std::to_string(max_size));
        if (std::find(sizes.begin(), sizes.end(), int(size)) != sizes.end())
            fail("size " + std::to_string(size) + " given twice");
        sizes.push_back(int(size));
    }
    std::sort(sizes.begin(), sizes.end());

    std::ifstream in(font_path, std::ios::binary);
    if (!in) fail("can't open the font '" + font_path + "': " + std::strerror(errno));
    std::string font_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("can't read the font '" + font_path + "'");
    const auto *data = reinterpret_cast<const unsigned char *>(font_bytes.data());
    stbtt_fontinfo font;
    if (font_bytes.size() < 12 || stbtt_GetNumberOfFonts(data) < 1 ||
        stbtt_GetFontOffsetForIndex(data, 0) < 0 || !stbtt_InitFont(&font, data, stbtt_GetFontOffsetForIndex(data, 0)))
        fail("'" + font_path + "' is not a TrueType font");

    std::vector<int> points = code_points();
    if (!stbtt_FindGlyphIndex(&font, replacement) || !stbtt_FindGlyphIndex(&font, 'A'))
        fail("the font '" + font_path + "' has no replacement glyph (U+FFFD) or no Latin letters");

    int font_ascent, font_descent, font_line_gap;
    stbtt_GetFontVMetrics(&font, &font_ascent, &font_descent, &font_line_gap);

    std::vector<Glyph> glyphs;
    std::vector<SizeMetrics> metrics;
    std::vector<std::vector<Kerning>> kernings;  // per size, in code point order
    for (int size : sizes) {
        float scale = stbtt_ScaleForMappingEmToPixels(&font, float(size));
        SizeMetrics m;
        m.size = size;
        m.ascent = int(std::lround(font_ascent * scale));
        m.descent = int(std::lround(-font_descent * scale));
        // Lines are ascent + descent apart, whole pixels each, so that one line's ink never reaches
        // into the next.
        m.line_height = m.ascent + m.descent + int(std::lround(font_line_gap * scale));
        metrics.push_back(m);
        for (int point : points) {
            int index = stbtt_FindGlyphIndex(&font, point);
            if (index == 0) continue;  // drawn as the replacement glyph
            Glyph g{size, point, index, 0, 0, 0, 0, 0};
            int advance, bearing, x0, y0, x1, y1;
            stbtt_GetGlyphHMetrics(&font, index, &advance, &bearing);
            g.advance = int(std::lround(advance * scale));
            stbtt_GetGlyphBitmapBox(&font, index, scale, scale, &x0, &y0, &x1, &y1);
            if (x1 > x0 && y1 > y0 && !stbtt_IsGlyphEmpty(&font, index)) {
                g.x_offset = x0;
                g.y_offset = y0;
                g.width = x1 - x0;
                g.height = y1 - y0;
            }
            glyphs.push_back(g);
        }
        // The pairs whose kerning is at least half a pixel at this size.
        std::vector<Kerning> pairs;
        for (int first : points) {
            int a = stbtt_FindGlyphIndex(&font, first);
            if (a == 0) continue;
            for (int second : points) {
                int b = stbtt_FindGlyphIndex(&font, second);
                if (b == 0) continue;
                int pixels = int(std::lround(stbtt_GetGlyphKernAdvance(&font, a, b) * scale));
                if (pixels != 0) pairs.push_back({first, second, pixels});
            }
        }
        kernings.push_back(pairs);
    }

    // Packs every glyph with ink, tallest first (stb_rect_pack sorts by height, then width,
    // and keeps the given order among equals: the same input gives the same places).
    std::vector<stbrp_rect> rects;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i].width == 0) continue;
        stbrp_rect r{};
        r.id = int(i);
        r.w = glyphs[i].width + 2 * padding;
        r.h = glyphs[i].height + 2 * padding;
        rects.push_back(r);
    }
    int atlas_height = 64;
    for (;; atlas_height *= 2) {
        if (atlas_height > max_atlas_height) fail("the glyphs don't fit an atlas of 1024 x 4096: fewer or smaller sizes");
        std::vector<stbrp_node> nodes(atlas_width);
        stbrp_context context;
        stbrp_init_target(&context, atlas_width, atlas_height, nodes.data(), int(nodes.size()));
        if (stbrp_pack_rects(&context, rects.data(), int(rects.size()))) break;
    }
    std::vector<unsigned char> pixels(size_t(atlas_width) * atlas_height, 0);
    for (const stbrp_rect &r : rects) {
        Glyph &g = glyphs[r.id];
        g.x = r.x + padding;
        g.y = r.y + padding;
        float scale = stbtt_ScaleForMappingEmToPixels(&font, float(g.size));
        stbtt_MakeGlyphBitmap(&font, &pixels[size_t(g.y) * atlas_width + g.x], g.width, g.height, atlas_width,
                              scale, scale, g.index);
    }

    std::string png;
    stbi_write_png_compression_level = 9;
    if (!stbi_write_png_to_func(append_png, &png, atlas_width, atlas_height, 1, pixels.data(), atlas_width))
        fail("can't encode the atlas as PNG");

    // The metrics, each size's glyphs in code point order.
    std::ostringstream lua;
    lua << "-- Made by font_atlas from " << base_name(font_path) << ": the metrics of " << base_name(prefix)
        << ".png, in pixels.\n"
        << "-- glyphs[code point] = { advance, x offset, y offset (from the baseline, down), width, height,\n"
        << "--                        x, y (top-left in the atlas) }\n"
        << "-- kerning[first][second] = pixels added to first's advance when second follows it\n"
        << "return {\n"
        << "  format = 1,\n"
        << "  font = '" << base_name(font_path) << "',\n"
        << "  image = '" << base_name(prefix) << ".png',\n"
        << "  width = " << atlas_width << ",\n"
        << "  height = " << atlas_height << ",\n"
        << "  replacement = " << replacement << ",\n"
        << "  sizes = {\n";
    for (size_t si = 0; si < metrics.size(); ++si) {
        const SizeMetrics &m = metrics[si];
        lua << "    [" << m.size << "] = {\n"
            << "      ascent = " << m.ascent << ",\n"
            << "      descent = " << m.descent << ",\n"
            << "      line_height = " << m.line_height << ",\n"
            << "      glyphs = {\n";
        for (const Glyph &g : glyphs) {
            if (g.size != m.size) continue;
            lua << "        [" << g.code_point << "] = { " << g.advance << ", " << g.x_offset << ", " << g.y_offset
                << ", " << g.width << ", " << g.height << ", " << g.x << ", " << g.y << " },\n";
        }
        lua << "      },\n"
            << "      kerning = {\n";
        const std::vector<Kerning> &pairs = kernings[si];
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (i == 0 || pairs[i].first != pairs[i - 1].first) lua << "        [" << pairs[i].first << "] = {";
            lua << " [" << pairs[i].second << "] = " << pairs[i].pixels << ",";
            if (i + 1 == pairs.size() || pairs[i + 1].first != pairs[i].first) lua << " },\n";
        }
        lua << "      },\n"
            << "    },\n";
    }
    lua << "  },\n"
        << "}\n";

    write_file(prefix + ".png", png);
    write_file(prefix + ".lua", lua.str());
    return 0;
}
