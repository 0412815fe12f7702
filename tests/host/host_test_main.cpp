// The host tests' main: "--host-flavour=NAME" names the executable under test (minlua,
// minlua-jit); it reaches the tests as HOST_FLAVOUR, which a run by hand may set instead.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    constexpr const char option[] = "--host-flavour=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, sizeof option - 1) == 0)
            setenv("HOST_FLAVOUR", argv[i] + sizeof option - 1, 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
