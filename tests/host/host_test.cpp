// Start-up, the entry-script protocol, console texts and exit statuses of the real executable.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace fs = std::filesystem;
using host_test::GameFolder;
using host_test::RunOptions;
using testing::HasSubstr;

namespace {

std::string progress_lines(const GameFolder& game)
{
    return "finding the game's directory\nchanged directory to '" + game.dir().string() + "'\n";
}

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(Startup, RunsTheMainFunctionWithTheArgumentsFromAnyDirectory)
{
    GameFolder game;
    game.write("init.lua", R"(
        return function(...)
            print(select('#', ...), ...)
            local keys = {}
            -- `arg` alone would name the vararg function's own local
            for k in pairs(_G.arg) do keys[#keys + 1] = k end
            table.sort(keys)
            print(table.concat(keys, ','), _G.arg[1], _G.arg[2])
        end)");
    // Started from "/": the script is found in the executable's own directory.
    auto result = game.run({"first", "second arg"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, progress_lines(game) + "2\tfirst\tsecond arg\n0,1,2\tfirst\tsecond arg\n");
    EXPECT_EQ(result.err, "");
}

TEST(Startup, ArgZeroIsTheProgramNameAsGiven)
{
    GameFolder game;
    game.write("init.lua", "return function(...) print(_G.arg[0], select('#', ...)) end");
    auto result = host_test::run(game.executable(), "some name", {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, progress_lines(game) + "some name\t0\n");
}

TEST(Startup, FindsItsDirectoryThroughAPathLongerThanTheFirstBuffer)
{
    // Over 256 and over 512 characters: the path is read again with a doubled buffer, twice.
    for (size_t depth : {6, 12}) {
        // Unique, as the release and sanitizer suites run side by side.
        std::string base = (fs::temp_directory_path() / "host-long-path.XXXXXX").string();
        ASSERT_TRUE(mkdtemp(base.data()));
        fs::path parent = base;
        for (size_t i = 0; i < depth; ++i)
            parent /= std::string(40, 'a' + static_cast<char>(i));
        GameFolder game(parent);
        const size_t length = game.executable().string().size();
        EXPECT_GT(length, depth == 6 ? 256u : 512u);
        EXPECT_LT(length, depth == 6 ? 512u : 1024u);
        game.write("init.lua", "return function() io.write(io.open('init.lua') and 'found' or 'lost') end");
        auto result = game.run();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, progress_lines(game) + "found");
        fs::remove_all(base);
    }
}

TEST(Startup, RegistersThePreloadersWithoutOpeningThemAndKeepsTheSearchPaths)
{
    GameFolder game;
    game.write("init.lua", R"(
        local names = {}
        for name, opener in pairs(package.preload) do
            assert(type(opener) == 'function' and debug.getinfo(opener).what == 'C', name)
            -- LuaJIT's ffi alone is open from the start (the memory arrays' access code uses it).
            assert(package.loaded[name] == nil or (jit and name == 'ffi'), name .. ' opened before require')
            names[#names + 1] = name
        end
        table.sort(names)
        print(table.concat(names, ' '))
        print(package.path)
        print(package.cpath)
        return function() end)");
    auto result = game.run();
    EXPECT_EQ(result.status, 0) << result.err;
    // Each interpreter's own defaults; both search the working directory first.
    const std::string search_paths = host_test::on_luajit()
        ? "./?.lua;/usr/share/luajit-2.1.0-beta3/?.lua;/usr/local/share/lua/5.1/?.lua;"
          "/usr/local/share/lua/5.1/?/init.lua;/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua\n"
          "./?.so;/usr/local/lib/lua/5.1/?.so;/usr/lib/x86_64-linux-gnu/lua/5.1/?.so;"
          "/usr/local/lib/lua/5.1/loadall.so\n"
        : "./?.lua;/usr/local/share/lua/5.1/?.lua;/usr/local/share/lua/5.1/?/init.lua;"
          "/usr/local/lib/lua/5.1/?.lua;/usr/local/lib/lua/5.1/?/init.lua;"
          "/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua\n"
          "./?.so;/usr/local/lib/lua/5.1/?.so;/usr/lib/x86_64-linux-gnu/lua/5.1/?.so;"
          "/usr/lib/lua/5.1/?.so;/usr/local/lib/lua/5.1/loadall.so\n";
    // LuaJIT preloads some libraries of its own.
    const std::string preloaded = host_test::on_luajit()
        ? "collision.native ffi gl glfw glu jit.profile jit.util memarray mixer stb_image string.buffer table.clear table.new\n"
        : "collision.native gl glfw glu memarray mixer stb_image\n";
    EXPECT_EQ(result.out, progress_lines(game) + preloaded + search_paths);
}

// LuaJIT's own libraries are there in minlua-jit alone; minlua looks for "ffi" as for any other
// module, and fails with require's ordinary message.
TEST(Startup, JitLibrariesOnlyInTheJitFlavour)
{
    GameFolder game;
    game.write("init.lua", R"(
        return function()
            local found, ffi = pcall(require, 'ffi')
            print(type(jit), type(bit), found, found and type(ffi.cast) or ffi:match('^[^\n]*'))
            if found then print(jit.status(), bit.band(6, 3), ffi.sizeof('int32_t')) end
        end)");
    auto result = game.run();
    EXPECT_EQ(result.status, 0) << result.err;
    if (host_test::on_luajit())
        EXPECT_EQ(result.out, progress_lines(game) + "table\ttable\ttrue\tfunction\ntrue\t2\t4\n");
    else
        EXPECT_EQ(result.out, progress_lines(game) + "nil\tnil\tfalse\tmodule 'ffi' not found:\n");
}

// A game may drop every reference it has to the ffi module (package.loaded and the preloader):
// LuaJIT keeps the FFI's finalizer table only in that module, and lua_close walks it, so the
// host keeps the module alive itself. Before, the collected table made the run end in a crash.
TEST(Startup, DroppingTheFfiModuleLeavesTheFfiWorking)
{
    if (!host_test::on_luajit())
        GTEST_SKIP() << "minlua has no ffi";
    GameFolder game;
    game.write("init.lua", R"(
        return function()
            local kept = require('ffi').gc(require('ffi').new('int[1]'), function() end)
            package.loaded.ffi, package.preload.ffi = nil, nil
            collectgarbage(); collectgarbage()
            local t = {}
            for i = 1, 20000 do t[i] = { i, i, i, i } end
            local a = require('memarray')('float', 4)
            a[1] = 2
            print(a[1], kept ~= nil)
        end)");
    auto result = game.run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, progress_lines(game) + "2\ttrue\n");
}

struct EntryCase {
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    const char* init_lua;
    std::vector<std::string> args;
    int status;
    std::string out;                 // printed after the progress lines
    std::vector<std::string> err_parts; // each must appear on standard error
    bool traceback;
};

class EntryProtocol : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryProtocol, ExitStatusAndMessages)
{
    const EntryCase& c = GetParam();
    GameFolder game;
    if (c.init_lua)
        game.write("init.lua", c.init_lua);
    auto result = game.run(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, progress_lines(game) + c.out);
    for (const std::string& part : c.err_parts)
        EXPECT_TRUE(has(result.err, part)) << "missing '" << part << "' in: " << result.err;
    EXPECT_EQ(has(result.err, "stack traceback:"), c.traceback) << result.err;
    if (c.status == 0)
        EXPECT_EQ(result.err, "");
    else
        EXPECT_EQ(result.err.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Host, EntryProtocol, testing::Values(
    EntryCase{"last_value_is_called",
        "return 1, 'two', function(...) print('main', ...) end", {"x"}, 0, "main\tx\n", {}, false},
    EntryCase{"return_value_of_main_is_ignored",
        "return function() return nil, 'ignored' end", {}, 0, "", {}, false},
    EntryCase{"nothing_returned_calls_the_traceback_function",
        "x = 1", {"a", "b"}, 0, "", {}, false},
    EntryCase{"nothing_returned_with_a_numeric_level",
        "x = 1", {"a", "2", "c"}, 0, "", {}, false},
    EntryCase{"missing_init",
        nullptr, {}, 1, "", {"cannot open init.lua"}, false},
    EntryCase{"syntax_error",
        "return function(", {}, 1, "", {"init.lua:1:"}, false},
    EntryCase{"init_raises",
        "\nerror('broken init')", {}, 1, "", {"init.lua:2: broken init\n"}, false},
    EntryCase{"main_raises",
        "return function() error('in main') end", {}, 2, "", {"init.lua:1: in main\n"}, true},
    EntryCase{"main_raises_with_args_and_extra_values",
        "return 1, 2, 3, function(a) error('got ' .. a) end", {"one", "two"}, 2, "", {"got one"}, true},
    EntryCase{"last_value_nil",
        "return function() end, nil", {}, 2, "", {"attempt to call a nil value"}, true},
    EntryCase{"last_value_number",
        "return 42", {"arg"}, 2, "", {"attempt to call a number value"}, true},
    EntryCase{"error_object_nil",
        "return function() error() end", {}, 2, "", {"(error object is a nil value)\n"}, false},
    EntryCase{"error_object_table",
        "return function() error({}) end", {}, 2, "", {"(error object is a table value)\n"}, false}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// The sanitizers' shadow memory rules out an address-space limit; their allocators can
// refuse large blocks instead.
[[maybe_unused]] std::string with_allocation_limit(const char* variable)
{
    const char* options = std::getenv(variable);
    return std::string(variable) + "=" + (options ? options : "") + ":allocator_may_return_null=1:max_allocation_size_mb=64";
}

// A run whose memory runs out beyond some 256 MB.
RunOptions with_little_memory()
{
    RunOptions options;
#if defined(__SANITIZE_ADDRESS__)
    options.environment.push_back(with_allocation_limit("ASAN_OPTIONS"));
#elif defined(__SANITIZE_THREAD__)
    options.environment.push_back(with_allocation_limit("TSAN_OPTIONS"));
#else
    options.address_space_limit = 256ull << 20;
#endif
    return options;
}

TEST(EntryProtocol, MemoryErrorExitsWithItsOwnStatus)
{
    GameFolder game;
    game.write("init.lua", "return function() local s = ('x'):rep(2^20):rep(2^20) end");
    auto result = game.run({}, with_little_memory());
    EXPECT_EQ(result.status, 4);
    EXPECT_THAT(result.err, HasSubstr("not enough memory"));
}

// A replay file is read as it comes, line by line, and only from a regular file: 20 MB of
// blank lines need next to no memory, and a device that never ends is refused unread.
TEST(RunControl, ReplayFilesAreReadInLittleMemory)
{
    GameFolder game;
    game.write("init.lua", "return function() print('ran') end");
    game.write("blank.log", "minlua-input 1\n" + std::string(20 << 20, '\n') + "0 close\n");
    struct Case {
        std::string replay;
        int status;
        std::string err;
    };
    for (const Case& c : {Case{(game.dir() / "blank.log").string(), 0, ""},
                          Case{"/dev/zero", 65, "minlua: MINLUA_REPLAY: /dev/zero: a character device, not a regular file\n"},
                          Case{"/dev/urandom", 65, "minlua: MINLUA_REPLAY: /dev/urandom: a character device, not a regular file\n"}}) {
        RunOptions options = with_little_memory();
        options.environment.push_back("MINLUA_REPLAY=" + c.replay);
        auto result = game.run({}, options);
        EXPECT_EQ(result.status, c.status) << c.replay;
        EXPECT_EQ(result.err, c.err) << c.replay;
        EXPECT_EQ(has(result.out, "ran\n"), c.status == 0) << c.replay;
    }
}

// C functions nested through calls back into Lua: Lua 5.1 stops them with an error, LuaJIT only
// when the C stack has run out; either way the run ends with the message and the call's status.
TEST(EntryProtocol, CStackOverflowEndsTheRunWithItsMessage)
{
    const std::string nest = "local function f() return (string.gsub('x', 'x', f)) end\n";
    const std::string nest_coroutines = "local function f() coroutine.wrap(f)() end\n";
    struct Case { std::string init_lua; int status; };
    for (const Case& c : {Case{nest + "f()", 1}, Case{nest + "return function() f() end", 2},
                          Case{nest_coroutines + "return function() f() end", 2}}) {
        GameFolder game;
        game.write("init.lua", c.init_lua);
        auto result = game.run();
        EXPECT_EQ(result.status, c.status) << c.init_lua;
        EXPECT_THAT(result.err, HasSubstr("C stack overflow")) << c.init_lua;
        EXPECT_EQ(result.out, progress_lines(game));
    }
}

// Lua 5.1's pattern matcher recurses once for each item of a pattern, with no limit of its own;
// LuaJIT's refuses such a pattern. The sanitizer trees' hosts leave the overflow to the
// sanitizer's own report.
TEST(EntryProtocol, DeepPatternEndsWithAnErrorNotACrash)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reports the stack overflow itself";
#endif
    GameFolder game;
    game.write("init.lua", "return function() string.find(('a'):rep(300000), ('a?'):rep(300000) .. ('a'):rep(300000)) end");
    auto result = game.run();
    EXPECT_EQ(result.status, 2);
    const char* flavour = std::getenv("HOST_FLAVOUR");
    const bool jit = flavour && std::string(flavour) == "minlua-jit";
    EXPECT_THAT(result.err, HasSubstr(jit ? "pattern too complex" : "C stack overflow"));
    EXPECT_EQ(result.out, progress_lines(game));
}

TEST(EntryProtocol, ManyArgumentsArriveAndTooManyFailCleanly)
{
    GameFolder game;
    game.write("init.lua", "return function(...) print(select('#', ...), (select(7000, ...))) end");
    auto result = game.run(std::vector<std::string>(7000, "a"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, progress_lines(game) + "7000\ta\n");

    result = game.run(std::vector<std::string>(9000, "a"));
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, HasSubstr("too many command-line arguments (9000)"));
    EXPECT_EQ(result.out, progress_lines(game));
}

TEST(Exports, ExactlyTheLuaApi)
{
    auto list = host_test::command_output(
        "sed -n 's/^ *\\([a-zA-Z_0-9]*\\);$/\\1/p' '" + std::string(MINLUA_API_LIST) + "' | sort");
    // glibc's stdin/stdout/stderr also show up, as copy relocations of the static Lua
    // library's references to them; they are data of libc's, not functions of ours. The
    // linker's own markers (_edata, _end, __bss_start) are always there; which section they
    // fall in depends on the layout.
    auto exported = host_test::command_output(
        "nm -D --defined-only '" + host_test::host_executable().string() +
        "' | awk '$2 != \"B\" && $3 != \"_edata\" && $3 != \"_end\" && $3 != \"__bss_start\" {print $3}' | sort");
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 123);
    EXPECT_EQ(exported, list);
}

TEST(Exports, DebianLuaCModulesLoadThroughTheDefaultCpath)
{
    GameFolder game;
    game.write("init.lua", R"(
        local lpeg = require 'lpeg'
        local cjson = require 'cjson'
        return function()
            local word = lpeg.C(lpeg.R('az') ^ 1)
            local decoded = cjson.decode('{"list":[1,2,3]}')
            local first, second = lpeg.match(word * ' ' * word, 'hello world')
            print(first, second, #decoded.list, cjson.encode({true}))
        end)");
    auto result = game.run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, progress_lines(game) + "hello\tworld\t3\t[true]\n");
}

} // namespace
