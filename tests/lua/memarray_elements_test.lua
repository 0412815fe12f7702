-- Element reads and writes of all 22 types with edge keys and values: every result (value,
-- error message, the block's bytes) written as one line of text to the file MEMARRAY_RESULTS.
-- minlua-jit reads and writes elements with Lua code of its own (src/host/memarray_jit.cpp),
-- minlua with the module's C functions; ctest's memarray_elements.flavours_agree compares the
-- two files byte for byte. minlua-jit runs every case twice, interpreted and compiled, and
-- both must give the same text.
local memarray = require 'memarray'

local nan, inf = 0 / 0, math.huge
-- Made at run time: Lua 5.1 stores a constant -0.0 as 0.
local zero = 0
local negative_zero = -zero
local FLT_MAX, FLT_OVERFLOW = 3.4028234663852886e+38, 3.4028235677973366e+38

local type_names = {
    'char', 'uchar', 'short', 'ushort', 'int', 'uint', 'long', 'ulong', 'float', 'double', 'GLboolean',
    'GLbyte', 'GLubyte', 'GLshort', 'GLushort', 'GLint', 'GLuint', 'GLsizei', 'GLenum', 'GLbitfield',
    'GLfloat', 'GLdouble',
}

-- Stored values: the edges of every write class, fractions either side of them, beyond every
-- range, the float edges, and what is not a number.
local values = {
    0, negative_zero, 1, -1, 0.5, -0.5, 0.99, -0.99, 1.5, -1.5, 2.5, 0.1, 1 / 3,
    127, 127.5, 128, -128, -128.5, -129, -129.5, 255, 255.9, 256, 300, -300,
    32767, 32767.5, 32768, -32768, -32768.5, -32769, -32769.5, 65535, 65535.5, 65536, 70000, -70000,
    2 ^ 31 - 1, 2 ^ 31 - 0.5, 2 ^ 31, -2 ^ 31, -2 ^ 31 - 0.5, -2 ^ 31 - 1, 2 ^ 32 - 1, 2 ^ 32 - 0.5,
    2 ^ 32, 2 ^ 32 + 1, -2 ^ 32, 3e9, -3e9, 3e9 + 0.5, 2 ^ 51 + 0.5, 2 ^ 53, 2 ^ 53 + 2,
    2 ^ 63 - 1024, 2 ^ 63, -2 ^ 63, -2 ^ 63 - 2048, 2 ^ 64, 1e18, -1e18, 1e300, -1e300,
    inf, -inf, nan, -nan,
    FLT_MAX, -FLT_MAX, FLT_MAX * (1 + 2 ^ -25), FLT_OVERFLOW, -FLT_OVERFLOW, FLT_OVERFLOW * (1 - 2 ^ -52),
    2 ^ -149, 2 ^ -150, 3 * 2 ^ -150, 1e-46, 5e-324,
    '7', ' 12 ', '0x10', '1e2', '-3.5', 'abc', '', true, false, {}, print,
}

-- Keys tried on an array of 3 elements, reading and writing.
local keys = { 0, 2, 3, -1, -0.5, negative_zero, 0.5, 2.99, 1.9, -1.5, 3.5, nan, inf, -inf, 2 ^ 32, 2 ^ 32 + 1,
    1e300, -1e300, '1', 'x', true, false, {} }

-- Raw elements read back: all bytes 0x00 or 0xff, the sign bit alone, and float and double
-- infinities and NaNs of both signs and several payloads (given for the widest element; a
-- narrower one takes the first bytes, high byte first).
local raw_elements = {
    '0000000000000000', 'ffffffffffffffff', '8000000000000000', '7fffffffffffffff', '0102030405060708',
    '7f800000', 'ff800000', '7fc00000', 'ffc00000', '7f800001', 'ff800001', 'ffa00000', 'ff940000', 'fff00000',
    '7ff0000000000000', 'fff0000000000000', '7ff8000000000000', 'fff8000000000000', '7ff0000000000001',
    'fff9000000000000', 'fffa800000000000', 'fffc000000000001',
}

-- A number's exact text in both flavours (their number formatting differs): mantissa and
-- exponent as integers. Anything else by its type.
local function text_of(v)
    if type(v) ~= 'number' then
        return type(v) == 'string' and ('%q'):format(v) or type(v)
    end
    if v ~= v then return 'nan' end
    if v == inf then return 'inf' end
    if v == -inf then return '-inf' end
    if v == 0 then return 1 / v < 0 and '-0' or '0' end
    local m, e = math.frexp(v)
    return ('%.0fp%d'):format(m * 2 ^ 53, e - 53)
end

local function hex(s)
    return (s:gsub('.', function(c) return ('%02x'):format(c:byte()) end))
end

local function bytes(h)
    return (h:gsub('%x%x', function(b) return string.char(tonumber(b, 16)) end))
end

-- The text of a pcall's result.
local function outcome(ok, v)
    if ok then return text_of(v) end
    return 'error ' .. tostring(v)
end

-- How often each access runs: once, or enough times for LuaJIT to compile the loop around it.
local repeats = 1

local function get(a, k) return a[k] end
local function set(a, k, v) a[k] = v end

-- (No closure is made inside the loops: LuaJIT does not compile that.)
local function read(a, k)
    local ok, v
    for _ = 1, repeats do ok, v = pcall(get, a, k) end
    return outcome(ok, v)
end

local function write(a, k, v)
    local ok, err
    for _ = 1, repeats do ok, err = pcall(set, a, k, v) end
    return outcome(ok, ok and nil or err)
end

-- Every case, one line each.
local function run_cases()
    local lines = {}
    local function add(...) lines[#lines + 1] = table.concat({ ... }, ' ') end
    for _, name in ipairs(type_names) do
        local size = memarray.sizeof(name)
        local fill = ('\90'):rep(3 * size)
        local a = memarray(name, 3)
        for _, v in ipairs(values) do
            a:from_str(fill)
            local result = write(a, 1, v)
            add(name, 'write', text_of(v), result, read(a, 1), hex(a:to_str()))
        end
        for _, k in ipairs(keys) do
            a:from_str(fill)
            add(name, 'key', text_of(k), read(a, k), write(a, k, -2), hex(a:to_str()))
        end
        for _, raw in ipairs(raw_elements) do
            -- Host byte order: the element's bytes reversed on this little-endian machine.
            local element = bytes(raw):sub(1, size):reverse()
            if #element == size then
                a:from_str(fill:sub(1, size) .. element .. fill:sub(1, size))
                add(name, 'raw', raw:sub(1, 2 * size), read(a, 1))
            end
        end

        -- A view at an odd address over another array, and a realloc that shrinks, grows and
        -- changes the type of the same array.
        local block = memarray('uchar', 4 * size + 1)
        block:from_str(('\0'):rep(4 * size + 1))
        local view = memarray(name, 4, block:ptr(1))
        add(name, 'view', write(view, 3, 100), read(view, 3), write(view, 4, 1), hex(block:to_str()))
        -- A view longer than 2^32 elements (only its first element is memory): no key from
        -- 2^32 on is valid, whatever the length.
        local huge = memarray(name, 2 ^ 32 + 8, block:ptr(1))
        add(name, 'huge view', read(huge, 0), read(huge, 2 ^ 32), read(huge, 2 ^ 32 + 0.5),
            read(huge, 2 ^ 32 + 1), write(huge, 2 ^ 32 + 4, 1), read(huge, -1), huge:length())
        local r = memarray(name, 3)
        r:from_str(fill)
        r:realloc(name, 1)
        -- (A new block holds whatever the heap held: every element is written before it is read.)
        add(name, 'shrunk', read(r, 1), write(r, 1, 5), write(r, 0, -7), read(r, 0))
        r:realloc(name, 5)
        add(name, 'grown', write(r, 4, 4.75), read(r, 4), read(r, 5))
        r:realloc('double', 2)
        add(name, 'retyped', write(r, 1, 0.1), read(r, 1), read(r, 2))
        r:realloc(name, 0)
        add(name, 'emptied', read(r, 0), read(r, -0.5), write(r, 0, 1))
    end
    return table.concat(lines, '\n') .. '\n'
end

describe('memarray elements', function()
    it('give the same results in both hosts, interpreted and compiled', function()
        local results = os.getenv('MEMARRAY_RESULTS')
        assert.is_string(results, 'MEMARRAY_RESULTS names the results file')
        os.remove(results)
        local text
        if jit then
            jit.off()
            local interpreted = run_cases()
            jit.on()
            jit.flush()
            repeats = 80
            local compiled = run_cases()
            repeats = 1
            -- The first line that differs, if any.
            local i, j = interpreted:match('()\n'), 0
            while interpreted:sub(1, i) == compiled:sub(1, i) and i < #interpreted do
                j = i
                i = interpreted:find('\n', i + 1, true)
            end
            assert.equal(interpreted:sub(j + 1, i), compiled:sub(j + 1, compiled:find('\n', j + 1, true)))
            text = compiled
        else
            text = run_cases()
        end
        local file = assert(io.open(results, 'wb'))
        file:write(text)
        file:close()
    end)

    if jit then
        it('are compiled into the loop that reads and writes them (minlua-jit)', function()
            local util, vmdef = require 'jit.util', require 'jit.vmdef'
            for _, name in ipairs(type_names) do
                -- A function of its own for each type, so that each loop gets a trace of its own.
                local copy = assert(loadstring([[
                    local src, dst, n = ...
                    for i = 0, n - 1 do dst[i] = src[i] + 1 end
                ]], '=copy ' .. name))
                local started, aborts = {}, {}
                local function on_trace(what, trace, func, _, code, info)
                    if what == 'start' and func == copy then started[#started + 1] = trace end
                    if what == 'abort' and func == copy then
                        aborts[#aborts + 1] = vmdef.traceerr[code]:format(info)
                    end
                end
                jit.attach(on_trace, 'trace')
                local src, dst = memarray(name, 1000), memarray(name, 1000)
                for i = 0, 999 do src[i] = i % 100 end
                copy(src, dst, 1000)
                jit.attach(on_trace)
                assert.same({}, aborts)
                assert.equal(1, #started, name)
                assert.equal('loop', util.traceinfo(started[1]).linktype, name)
                assert.equal(100, dst[999])
            end
        end)

        it('are compiled into a loop that makes 32 of them (minlua-jit)', function()
            local vmdef, attach = require 'jit.vmdef', jit.attach
            -- 16 reads and 16 writes an iteration: LuaJIT gives up a trace that records more
            -- than 15 tail calls, which the element access must not make.
            local body = {}
            for k = 0, 15 do body[#body + 1] = ('dst[%d] = src[%d] + i'):format(k, 15 - k) end
            for _, name in ipairs({ 'float', 'double', 'int', 'GLubyte' }) do
                local spread = assert(loadstring('local src, dst, n = ... for i = 1, n do '
                    .. table.concat(body, ' ') .. ' end', '=spread ' .. name))
                local loops, aborts = 0, {}
                local function on_trace(what, trace, func, _, code, info)
                    if what == 'stop' and func == spread then loops = loops + 1 end
                    if what == 'abort' then
                        aborts[#aborts + 1] = vmdef.traceerr[code]:format(info)
                    end
                end
                local src, dst = memarray(name, 16), memarray(name, 16)
                for k = 0, 15 do src[k] = k end
                -- Hot counters are slots shared by hashed bytecode addresses, so other code (this
                -- test's loops, the test runner's global lookups) could turn hot while watched and
                -- start a trace that is given up. Setting the threshold again (to its default)
                -- refills every counter, and nothing but `spread` runs while watched: not even a
                -- global lookup.
                jit.flush()
                jit.opt.start('hotloop=56')
                attach(on_trace, 'trace')
                for _ = 1, 5 do
                    spread(src, dst, 200)
                    if loops > 0 then break end
                end
                attach(on_trace)
                assert.same({}, aborts, name)
                assert.is_true(loops >= 1, name)
                assert.equal(15 + 200, dst[0], name)
                assert.equal(200, dst[15], name)
            end
        end)
    end
end)
