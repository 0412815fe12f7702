// Element conversions of memory arrays, without Lua.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "memarray/element_types.h"

namespace {

using memarray::get_memtype;
using memarray::m_types;

constexpr double inf = std::numeric_limits<double>::infinity();
// A NaN is unequal to everything, itself included, so results that should be NaN are tested with
// std::isnan and not with EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Stores value into an element of the named type and reads it back, the way a[i] = v; a[i]
// does, through a deliberately misaligned slot.
double round_trip(const char* type_name, double value)
{
    // Callers must pass a name from the table: t indexes m_types below, and a failed EXPECT only
    // reports and goes on. ASSERT is no option here, since it needs a function that returns void.
    int t = get_memtype(type_name);
    EXPECT_GE(t, 0) << type_name;
    // The block is aligned to 8, so block + 1 is an odd address, wrong for any element of 2, 4 or
    // 8 bytes. The largest element takes bytes 1 to 8, well within the 16.
    alignas(8) unsigned char block[16] = {};
    void* slot = block + 1;
    // Writing goes by the row's write class and reading by its element type. These are two
    // separate columns, so a row that pairs them wrongly shows up as a wrong value.
    memarray::write_element(slot, m_types[t].write, value);
    return memarray::read_element(slot, m_types[t].element);
}

// A row's position is the number that get_memtype() returns, so the order is checked along with
// names and sizes. "long" and "ulong" are 4 bytes even on hosts whose C long has 8.
TEST(MemarrayTypes, TableRowsInOrder)
{
    struct row {
        const char* name;
        size_t size;
    };
    const row expected[] = {
        {"char", 1}, {"uchar", 1}, {"short", 2}, {"ushort", 2}, {"int", 4}, {"uint", 4},
        {"long", 4}, {"ulong", 4}, {"float", 4}, {"double", 8}, {"GLboolean", 1}, {"GLbyte", 1},
        {"GLubyte", 1}, {"GLshort", 2}, {"GLushort", 2}, {"GLint", 4}, {"GLuint", 4}, {"GLsizei", 4},
        {"GLenum", 4}, {"GLbitfield", 4}, {"GLfloat", 4}, {"GLdouble", 8},
    };
    // Stops the build when a type is added to the table without a row here, and keeps the loop
    // below within expected.
    static_assert(std::size(expected) == memarray::memtype_count);
    for (int i = 0; i < memarray::memtype_count; ++i) {
        EXPECT_STREQ(m_types[i].name, expected[i].name);
        EXPECT_EQ(m_types[i].size_in_bytes, expected[i].size) << expected[i].name;
        // Also shows that names are unique: if an earlier row had the same name, a search from the
        // front would return that row's index.
        EXPECT_EQ(get_memtype(expected[i].name), i);
    }
}

// Names match exactly: a different case, a trailing space or a longer name that starts with a
// known one all give -1.
TEST(MemarrayTypes, UnknownNamesAreNotFound)
{
    for (const char* name : {"Float", "", "GLBOOLEAN", "int ", "long long", "int8"})
        EXPECT_EQ(get_memtype(name), -1) << '"' << name << '"';
}

TEST(MemarrayTypes, StoredValuesReadBackByWriteClass)
{
    struct conversion {
        const char* type;
        double stored;
        double read;
    };
    // Integers are made in two steps: truncate toward zero into an intermediate type, then keep
    // the low bits. 300 is 0x12C, whose low byte 0x2C is 44; -2.7 becomes -2, whose low byte is
    // 254. A value outside the intermediate gives its minimum: 3e9 does not fit 32 bits, becomes
    // 0x80000000, and its low 16 bits are 0.
    const conversion cases[] = {
        // 8-bit: the low byte of a 16-bit intermediate.
        {"uchar", 300, 44},
        {"uchar", -1, 255},
        {"char", 200, -56},
        {"char", -128, -128},
        {"GLboolean", 256, 0},
        {"GLubyte", 40000, 0}, // out of the intermediate's range: -32768, low byte 0
        {"uchar", -2.7, 254},
        // signed 16.
        {"short", 70000, -32768},
        {"short", -32768, -32768},
        {"short", 32767.9, 32767},
        {"short", -32768.9, -32768},
        {"GLshort", 32768, -32768},
        // unsigned 16: the low 16 bits of a 32-bit intermediate.
        {"ushort", -1, 65535},
        {"ushort", 65536, 0},
        {"GLushort", 70000, 4464},
        {"ushort", 3e9, 0},
        // signed 32.
        {"int", 3000000000, -2147483648.0},
        {"int", 2.7, 2},
        {"int", -2.7, -2},
        {"long", 2147483647, 2147483647},
        {"GLsizei", -2147483648.0, -2147483648.0},
        {"GLint", -2147483649.0, -2147483648.0},
        // unsigned 32: the low 32 bits of a 64-bit intermediate.
        {"uint", 3000000000, 3000000000},
        {"uint", -1, 4294967295},
        {"ulong", 4294967296, 0},
        {"GLenum", 4294967297.5, 1},
        {"GLbitfield", 1e19, 0}, // beyond int64: -2^63, low 32 bits 0
        // floating point.
        {"float", 0.1, static_cast<double>(0.1f)},
        {"float", 1e300, inf},
        {"float", 0x1.fffffe8p127, std::numeric_limits<float>::max()}, // rounds down to FLT_MAX
        {"float", 0x1.ffffffp127, inf}, // the tie rounds to even: infinity
        {"GLfloat", -1e300, -inf},
        {"double", 0.1, 0.1},
        {"GLdouble", -1e300, -1e300},
    };
    // Exact comparison is right even for floating point, since a double holds each element value
    // exactly. A float row must therefore expect the rounded float, as with 0.1f.
    for (const auto& c : cases)
        EXPECT_EQ(round_trip(c.type, c.stored), c.read) << c.stored << " stored in " << c.type;
}

TEST(MemarrayTypes, NanAndInfinitiesGiveTheIntermediateMinimum)
{
    struct expectation {
        const char* type;
        double read;
    };
    // The minimum has just its top bit set. Types narrower than their intermediate cut that bit
    // off and read 0; short and int are as wide as theirs and keep the minimum itself.
    const expectation cases[] = {
        {"char", 0},        {"uchar", 0},      {"short", -32768},       {"ushort", 0},
        {"int", -2147483648.0}, {"uint", 0},   {"GLint", -2147483648.0}, {"GLuint", 0},
    };
    for (double special : {nan, inf, -inf})
        for (const auto& c : cases)
            EXPECT_EQ(round_trip(c.type, special), c.read) << special << " stored in " << c.type;
    // Floating-point elements have no integer step, so NaN and infinities come back as they went
    // in.
    EXPECT_TRUE(std::isnan(round_trip("float", nan)));
    EXPECT_TRUE(std::isnan(round_trip("double", nan)));
    EXPECT_EQ(round_trip("float", -inf), -inf);
    EXPECT_EQ(round_trip("double", inf), inf);
}

TEST(MemarrayTypes, ElementIndexTruncatesAndRefusesWhatIsOutside)
{
    struct index_case {
        double key;
        size_t length;
        bool valid;
        size_t index;
    };
    // The key is truncated before the range check, so -0.5 becomes 0 and is valid, unless the
    // array is empty. The highest index is 4294967295: the key 2^32 is refused even when the
    // length would allow it.
    const index_case cases[] = {
        {0, 3, true, 0},          {2, 3, true, 2},         {1.9, 3, true, 1},
        {-0.5, 3, true, 0},       {3, 3, false, 0},        {-1, 3, false, 0},
        {0, 0, false, 0},         {-0.5, 0, false, 0},     {nan, 3, false, 0},
        {inf, 3, false, 0},       {-inf, 3, false, 0},     {0x1p32, ~size_t{0}, false, 0},
        {0x1p32 - 1, ~size_t{0}, true, 4294967295u}, {1e300, 3, false, 0},
    };
    for (const auto& c : cases) {
        // The index is compared only for valid keys, so this test does not fix what a refused call
        // leaves in it. The index of the refused rows is just a filler.
        size_t index = 12345;
        EXPECT_EQ(memarray::element_index(c.key, c.length, &index), c.valid) << c.key << " of " << c.length;
        if (c.valid) {
            EXPECT_EQ(index, c.index) << c.key;
        }
    }
}

TEST(MemarrayTypes, BlockExtentRefusesCountsNoAllocatorGives)
{
    size_t length = 0, bytes = 0;
    // The count is truncated first, then multiplied: 3.9 gives 3 elements, and 3 * 4 is 12 bytes.
    ASSERT_TRUE(memarray::block_extent(3.9, 4, &length, &bytes));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(bytes, 12u);
    // Truncates to 0, and an empty block is allowed. From -1 down the count is refused.
    ASSERT_TRUE(memarray::block_extent(-0.5, 8, &length, &bytes));
    EXPECT_EQ(bytes, 0u);
    // With 8-byte elements 2^61 would need 2^64 bytes, which wraps to 0 in a 64-bit size_t. 2^53
    // would need only 2^56, which fits, and must be refused all the same.
    for (double count : {-1.0, -1e300, nan, inf, -inf, 0x1p53, 0x1p61, 1e300})
        EXPECT_FALSE(memarray::block_extent(count, 8, &length, &bytes)) << count;
}

TEST(MemarrayTypes, DescribeExtentSaturates)
{
    struct description {
        double count;
        size_t elem_size;
        long long count_out;
        long long bytes_out;
    };
    // Counts that block_extent() refuses still get figures here. Count and bytes saturate
    // separately: 2^61 fits a long long and stays as it is, while its 2^64 bytes become the
    // maximum. NaN gives 0 for both.
    const description cases[] = {
        {-5.5, 4, -5, -20},
        {0x1p61, 8, 1LL << 61, std::numeric_limits<long long>::max()},
        {inf, 2, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max()},
        {-inf, 2, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::min()},
        {nan, 4, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at 1 makes the zeros expected for NaN prove that both outputs were written.
        long long count_out = 1, bytes_out = 1;
        memarray::describe_extent(c.count, c.elem_size, &count_out, &bytes_out);
        EXPECT_EQ(count_out, c.count_out) << c.count;
        EXPECT_EQ(bytes_out, c.bytes_out) << c.count;
    }
}

TEST(MemarrayTypes, ReverseItemsReversesEachItem)
{
    // Each byte holds its own position, so a misplaced byte shows where it came from. Sixteen
    // bytes give at least two items of every size, which tells reversing each item from reversing
    // the whole block.
    const unsigned char src[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct reversal {
        size_t item_size;
        unsigned char expected[16];
    };
    const reversal cases[] = {
        {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {2, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14}},
        {4, {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12}},
        {8, {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8}},
    };
    for (const auto& c : cases) {
        unsigned char copied[17] = {};
        memarray::reverse_items(copied + 1, src, sizeof src, c.item_size); // misaligned on purpose
        EXPECT_EQ(std::memcmp(copied + 1, c.expected, sizeof src), 0) << "item size " << c.item_size;

        unsigned char in_place[16];
        std::memcpy(in_place, src, sizeof src);
        // Source and destination may be the same block. A plain byte-by-byte copy would overwrite
        // bytes it has yet to read, so this case needs its own check.
        memarray::reverse_items(in_place, in_place, sizeof in_place, c.item_size);
        EXPECT_EQ(std::memcmp(in_place, c.expected, sizeof src), 0) << "in place, item size " << c.item_size;
    }
}

TEST(MemarrayTypes, NetworkOrderOfKnownValues)
{
    // Big-endian forms independent of the host: reversing twice on any host is the identity,
    // and on little-endian hosts one reversal gives the big-endian bytes.
    if (std::endian::native != std::endian::little)
        GTEST_SKIP() << "big-endian host: network order is the host order";
    struct known {
        const char* type;
        double value;
        unsigned char bytes[8];
    };
    // The bytes follow from the values: 258 is 0x0102, and 1.0f is 0x3F800000. Bytes not listed
    // are zero and lie outside the compared part or belong to the value.
    const known cases[] = {
        {"uint", 1, {0, 0, 0, 1}},
        {"short", 258, {1, 2}},
        {"ushort", 65535, {0xFF, 0xFF}},
        {"float", 1, {0x3F, 0x80, 0, 0}},
        {"double", 1, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto& t = m_types[get_memtype(c.type)];
        unsigned char element[8] = {}, net[8] = {};
        memarray::write_element(element, t.write, c.value);
        // The byte count equals the item size, so exactly one element is reversed.
        memarray::reverse_items(net, element, t.size_in_bytes, t.size_in_bytes);
        EXPECT_EQ(std::memcmp(net, c.bytes, t.size_in_bytes), 0) << c.type;
    }
}

TEST(MemarrayTypes, SupportedItemSizes)
{
    for (size_t size : {1, 2, 4, 8})
        EXPECT_TRUE(memarray::is_supported_item_size(size)) << size;
    // 0 must be refused, and 16 too: being a power of two is not enough, as no element is larger
    // than 8 bytes.
    for (size_t size : {0, 3, 5, 6, 7, 16})
        EXPECT_FALSE(memarray::is_supported_item_size(size)) << size;
}

} // namespace
