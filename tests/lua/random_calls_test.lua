-- Seeded random calls of every function of the seven modules with hostile arguments, with and
-- without a window and an audio stream. Whatever a script passes, the process must not crash
-- (the sanitizer tree runs this), hang or print a sanitizer report; a Lua error is fine.
--
-- Every call is written to random_calls.log (in the game folder) before it is made, as
--   seed <seed> call <index>: <module>.<function>(<arguments>)
-- so a crash leaves the call that made it, and its index, last in the log. The same sequence
-- comes back with RANDOM_CALLS_SEED=<seed>; RANDOM_CALLS_PER_MODULE sets the calls per module
-- and phase (default 6000).
--
-- Left out by contract, because they are the caller's responsibility exactly as in C:
--   - memory behind an address too small for what the call reads or writes: a light userdata
--     (or a string where GL reads) is passed only where the amount is bounded. Where the amount
--     follows from counts or sizes (images, pixel maps, evaluator maps, texture lists, element
--     indices, GLU images and NURBS data), those numbers come from a small range, and pixel
--     storage modes too; addresses that OpenGL keeps for later calls (the gl*Pointer family,
--     glInterleavedArrays, glFeedbackBuffer, glSelectBuffer) and native callback addresses get
--     no address at all. memarray's pointer arguments (wrapping foreign memory, memcpy) get none.
--   - work proportional to a count a script chooses (quadric slices, evaluator meshes, display
--     list ranges, NURBS sampling steps, window and array sizes): those counts are small too.
--   - calls that block by design: glfw.WaitEvents, and glfw.Sleep for more than a moment.
local gl = require 'gl'
local glu = require 'glu'
require 'glfw'
local memarray = require 'memarray'
local stb_image = require 'stb_image'
local mixer = require 'mixer'
local collision = require 'collision.native'

local seed = tonumber(os.getenv('RANDOM_CALLS_SEED') or '') or 20261216
local per_module = tonumber(os.getenv('RANDOM_CALLS_PER_MODULE') or '') or 6000
local log = assert(io.open('random_calls.log', 'w'))
log:setvbuf('line')
io.stderr:write(('random calls: seed %d, %d per module and phase, log in random_calls.log of the game folder\n')
    :format(seed, per_module))
math.randomseed(seed)
local random = math.random
local call_index = 0

local function pick(list)
    return list[random(#list)]
end

-- --- hostile values ---------------------------------------------------------------------------

local nan, inf = 0 / 0, math.huge
local big_buffer = memarray('double', 512 * 1024) -- 4 MB, where addresses are bounded
local big_string = ('\171'):rep(4 * 1024 * 1024)
local some_array = memarray('float', 16)
local function binary_string()
    local t = {}
    for i = 1, random(0, 40) do t[i] = string.char(random(0, 255)) end
    return table.concat(t)
end
local proxy = newproxy(true)

local numbers_any = { nan, inf, -inf, -1, -0.5, 0, 0.5, 1, 2, 3, 4, 7, 16, 64, 255, 256, 65535, 65536,
    2 ^ 31 - 1, 2 ^ 31, -2 ^ 31, -2 ^ 31 - 1, 2 ^ 32, 2 ^ 53, -2 ^ 63, 1e308, -1e308, 4.9e-324 }
local numbers_small = { nan, -inf, -1, -0.5, 0, 0.5, 1, 2, 3, 4, 5, 7, 8, 16, 24, 32, 64 }
local numeric_strings = { '12', ' 0x10 ', '1e2', '-3', 'nan', 'inf', '  7  ' }
local other_values = { nil, true, false, {}, { 1, 2, 3 }, print, proxy, some_array, 'abc', '', '\0\1\2' }

-- A few enumerants of the module, so that calls get past OpenGL's first checks now and then.
local function enum_of(module)
    local names = {}
    for name, value in pairs(module) do
        if type(value) == 'number' then names[#names + 1] = value end
    end
    table.sort(names)
    return names
end
local gl_enums, glu_enums = enum_of(gl), enum_of(glu)

-- small: the number is a size or count of a function whose memory or work follows from it.
local function hostile_number(small)
    local r = random(10)
    if r <= 4 and small then return pick(numbers_small) end
    if r <= 3 then return pick(gl_enums) end
    if r == 4 then return pick(glu_enums) end
    if r == 5 then return pick(numeric_strings) end
    if r == 6 then return random(-2, 40) end
    return pick(small and numbers_small or numbers_any)
end

-- small: as for hostile_number; a number (or a string that reads as one) then comes from the
-- small range too.
local function hostile_value(small)
    local r = random(10)
    if r <= 4 then return hostile_number(small) end
    if r == 5 then
        local s = binary_string()
        if small and tonumber(s) then return pick(numbers_small) end
        return s
    end
    if r == 6 then return coroutine.create(function() end) end
    if r == 7 then return big_buffer:ptr() end
    return other_values[random(#other_values + 1)] -- nil too
end

-- A value that is no address at all (nil, a table, a boolean, a thread, a memory array itself...).
local function non_address()
    local r = random(6)
    if r == 1 then return coroutine.create(function() end) end
    if r == 2 then return some_array end
    if r == 3 then return nil end
    return pick({ true, false, {}, print, proxy })
end

-- --- the calls --------------------------------------------------------------------------------

local function describe_value(v)
    local t = type(v)
    if t == 'string' then
        return #v > 64 and ('<string of %d bytes>'):format(#v) or ('%q'):format(v)
    elseif t == 'number' or t == 'boolean' or t == 'nil' then
        return tostring(v)
    end
    return '<' .. t .. '>'
end

-- Logs module.name(args) and calls it in protected mode; returns pcall's results.
local function call(module_name, name, fn, args, n)
    call_index = call_index + 1
    local parts = {}
    for i = 1, n do parts[i] = describe_value(args[i]) end
    log:write(('seed %d call %d: %s.%s(%s)\n'):format(seed, call_index, module_name, name, table.concat(parts, ', ')))
    return pcall(fn, unpack(args, 1, n))
end

-- Parameter lists of gl and glu from the editor annotations: for each function, its parameters'
-- Lua and C types in order.
local function signatures(path)
    local result, params = {}, {}
    for line in io.lines(path) do
        local lua_type, ctype = line:match('^%-%-%-@param %S+ (%S+) (.*)$')
        if ctype then
            params[#params + 1] = lua_type .. ' ' .. ctype -- e.g. 'lightuserdata|string|number const GLubyte *'
        else
            local name = line:match('^function %w+%.(%w+)%(')
            if name then
                result[name] = params
                params = {}
            elseif not line:match('^%-%-%-') then
                params = {}
            end
        end
    end
    return result
end
local types_dir = assert(os.getenv('TYPES_DIR'), 'TYPES_DIR names the editor annotations')
local gl_params = signatures(types_dir .. '/gl.lua')
local glu_params = signatures(types_dir .. '/glu.lua')

-- Addresses OpenGL keeps after the call: never given an address.
local kept = { glVertexPointer = true, glNormalPointer = true, glColorPointer = true, glIndexPointer = true,
    glTexCoordPointer = true, glEdgeFlagPointer = true, glInterleavedArrays = true, glFeedbackBuffer = true,
    glSelectBuffer = true }
-- Functions whose memory or work follows from their numbers: those come from the small range.
local small_patterns = { 'Image', 'Pixel', 'Map', 'Bitmap', 'Eval', 'Lists', 'Textures', 'DrawElements', 'DrawArrays',
    'Sphere', 'Cylinder', 'Disk', 'Nurbs', 'Pwl', 'Mipmaps', 'Scale' }
local function is_small(name)
    for _, p in ipairs(small_patterns) do
        if name:find(p, 1, true) then return true end
    end
    return false
end

-- Live and dead GLU objects, for the handle arguments.
local glu_handles = {}
local function glu_handle()
    if #glu_handles > 0 and random(4) > 1 then return pick(glu_handles) end
    return random(2) == 1 and big_buffer:ptr() or non_address()
end

local function argument_for(module, name, ctype, small)
    if ctype:find('lightuserdata', 1, true) then
        if module == glu and ctype:find('GLU%a+%s*%*') then
            return glu_handle()
        end
        if kept[name] or ctype:find('_GLUfuncptr', 1, true) or ctype:find('%(') or random(5) == 1 then
            return non_address()
        end
        if ctype:find('const', 1, true) and random(3) == 1 then return big_string end
        return big_buffer:ptr()
    elseif ctype:find('boolean', 1, true) then
        return hostile_value()
    end
    small = small and not ctype:find('GLenum', 1, true)
    if random(12) == 1 then return hostile_value(small) end -- a wrong type now and then
    return hostile_number(small)
end

local function call_bound_function(module, module_name, name, params)
    local args, n = {}, #params
    local small = is_small(name)
    for i, ctype in ipairs(params) do args[i] = argument_for(module, name, ctype, small) end
    if random(20) == 1 then n = random(0, n) end -- missing arguments
    if name:find('^glPixelStore') then args[2] = pick(numbers_small) end
    local ok, result = call(module_name, name, module[name], args, n)
    if ok and type(result) == 'userdata' and name:find('^gluNew') then
        glu_handles[#glu_handles + 1] = result
    end
end

local gl_names, glu_names = {}, {}
for name in pairs(gl_params) do gl_names[#gl_names + 1] = name end
for name in pairs(glu_params) do glu_names[#glu_names + 1] = name end
table.sort(gl_names)
table.sort(glu_names)

-- Handlers for the glfw callbacks: they draw, close or reopen the window, or fail.
local handlers = {
    function() end,
    function() error('handler error') end,
    function() glfw.CloseWindow() end,
    function() glfw.OpenWindow(64, 48, 0, 0, 0, 0, 0, 0, glfw.WINDOW) end,
    function(...) gl.glClear(gl.GL_COLOR_BUFFER_BIT); glfw.SwapBuffers() end,
    function() glfw.Terminate(); glfw.Init() end,
}

local glfw_names = {}
for name, value in pairs(glfw) do
    if type(value) == 'function' and name ~= 'WaitEvents' then glfw_names[#glfw_names + 1] = name end
end
table.sort(glfw_names)

local function glfw_args(name)
    local args, n = {}, random(0, 9)
    for i = 1, n do args[i] = hostile_value() end
    if name:find('Callback$') and random(2) == 1 then
        args[1] = pick(handlers)
    elseif name == 'Sleep' then
        args[1] = pick({ nan, -inf, -1, 0, 0.001, '0', {}, nil })
        n = math.max(n, 1)
    elseif name == 'OpenWindow' or name == 'SetWindowSize' then
        for i = 1, 2 do args[i] = pick({ nan, -1, 0, 1, 16, 64, 300, '40' }) end
    elseif name == 'SetWindowTitle' or name == 'ExtensionSupported' or name == 'LoadTexture2D' then
        args[1] = pick({ binary_string(), 'GL_ARB_multitexture\0junk', 'missing.tga', 12 })
    end
    return args, n
end

-- memarray: the constructor, sizeof, and the methods of arrays made here.
local memarray_types = { 'float', 'double', 'int', 'GLubyte', 'GLushort', 'GLuint', 'char', 'nosuch', 7, nil }
local arrays = { some_array }
local array_methods = { 'size', 'length', 'ptr', 'realloc', 'to_str', 'from_str', 'to_netstr', 'from_netstr' }

local function memarray_call()
    local r = random(6)
    -- 2^40 elements and more fail to allocate at once; sizes in between would only cost memory
    local count = pick({ nan, -1, 0, 1, 3, 100, 4096, '8', 2 ^ 40, -2 ^ 63, 2 ^ 64 })
    if r == 1 then
        local ok, a = call('memarray', '__call', memarray, { pick(memarray_types), count }, 2)
        if ok and type(a) == 'userdata' then arrays[#arrays + 1] = a end
    elseif r == 2 then
        call('memarray', 'sizeof', memarray.sizeof, { pick(memarray_types) }, 1)
    elseif r == 3 then
        local a = pick(arrays)
        local i = hostile_number(false)
        call('memarray', 'index', function() return a[i] end, {}, 0)
        call('memarray', 'newindex', function() a[i] = hostile_value() end, {}, 0)
    else
        local a = pick(arrays)
        local method = pick(array_methods)
        local args = { a, hostile_value(), hostile_value() }
        if method == 'realloc' then
            args[2], args[3] = pick(memarray_types), count
        elseif method == 'from_str' or method == 'from_netstr' then
            args[2] = pick({ binary_string(), big_string:sub(1, 9), 12, {} })
        end
        if random(8) == 1 then args[1] = pick({ {}, proxy, big_buffer:ptr(), 'x', nil }) end
        call('memarray', method, function(...) return a[method](...) end, args, 3)
    end
end

local image_bytes = {
    '\137PNG\r\n\26\n' .. binary_string(),
    'BM' .. binary_string(),
    '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\32\40' .. binary_string(),
    '\255\216\255' .. binary_string(),
}
local function stb_image_call()
    local comp = pick({ 0, 1, 2, 3, 4, 5, -1, nan, 2 ^ 31, '4', {}, nil })
    if random(2) == 1 then
        call('stb_image', 'load_from_string', stb_image.load_from_string, { pick({ pick(image_bytes), binary_string(), 12, {} }), comp }, 2)
    else
        call('stb_image', 'load', stb_image.load, { pick({ binary_string(), 'missing.png', 'a\0b', 12, {} }), comp }, 2)
    end
end

local sounds = {}
local function mixer_call()
    local r = random(6)
    if r == 1 then
        local ok, s = call('mixer', 'load_wav', mixer.load_wav, { pick({ binary_string(), 'missing.wav', 'a.wav\0b', 12, {} }) }, 1)
        if ok and s then sounds[#sounds + 1] = s end
    elseif r == 2 then
        call('mixer', 'load_ogg', mixer.load_ogg, { pick({ binary_string(), 'missing.ogg', 'a.ogg\0b', 12, {} }) }, 1)
    elseif r == 3 then
        call('mixer', 'channel_fade_to', mixer.channel_fade_to, { hostile_number(false), hostile_value(), hostile_value(), hostile_value() }, random(0, 4))
    elseif r == 4 then
        call('mixer', 'channel_stop', mixer.channel_stop, { hostile_value() }, 1)
    elseif r == 5 and #sounds > 0 then
        local s = pick(sounds)
        call('mixer', 'play', function(...) return s:play(...) end, { hostile_value(), hostile_value(), hostile_value() }, random(0, 3))
    elseif random(20) > 1 then -- opening the device takes a while
        call('mixer', 'channel_stop', mixer.channel_stop, { hostile_number(true) }, 1)
    elseif random(2) == 1 then
        call('mixer', 'init', mixer.init, {}, 0)
    else
        call('mixer', 'uninit', mixer.uninit, {}, 0)
    end
end

local polygons = {}
local function collision_call()
    if random(3) == 1 or #polygons == 0 then
        local coords = {}
        for i = 1, random(0, 20) do coords[i] = random(4) == 1 and hostile_value() or hostile_number(false) end
        local ok, p = call('collision.native', 'make_polygon', collision.make_polygon,
            { random(10) == 1 and hostile_value() or coords }, 1)
        if ok then polygons[#polygons + 1] = p end
    else
        local args = {}
        for i = 1, 10 do args[i] = random(3) == 1 and hostile_value() or hostile_number(false) end
        args[5], args[10] = pick(polygons), pick(polygons)
        if random(6) == 1 then args[random(10)] = hostile_value() end
        call('collision.native', 'collide', collision.collide, args, 10)
    end
end

local modules = {
    { 'gl', function()
        local name = pick(gl_names)
        call_bound_function(gl, 'gl', name, gl_params[name])
    end },
    { 'glu', function()
        local name = pick(glu_names)
        call_bound_function(glu, 'glu', name, glu_params[name])
    end },
    { 'glfw', function()
        local name = pick(glfw_names)
        local args, n = glfw_args(name)
        call('glfw', name, glfw[name], args, n)
    end },
    { 'memarray', memarray_call },
    { 'stb_image', stb_image_call },
    { 'mixer', mixer_call },
    { 'collision.native', collision_call },
}

local function run_phase(phase)
    for _, m in ipairs(modules) do
        local first, started = call_index + 1, os.time()
        for _ = 1, per_module do m[2]() end
        io.stderr:write(('random calls: %s, %s: calls %d to %d (%d s)\n'):format(phase, m[1], first, call_index,
            os.time() - started))
    end
end

describe('random calls with hostile arguments', function()
    teardown(function()
        for _, h in ipairs(glu_handles) do
            pcall(glu.gluDeleteQuadric, h)
            pcall(glu.gluDeleteTess, h)
            pcall(glu.gluDeleteNurbsRenderer, h)
        end
        pcall(mixer.uninit)
        glfw.CloseWindow()
        log:close()
    end)

    it('leave the process running without a window or a stream', function()
        glfw.CloseWindow()
        mixer.uninit()
        run_phase('no window, no stream')
    end)

    it('leave the process running with a window and a stream', function()
        assert.equal(1, glfw.Init())
        assert.equal(1, glfw.OpenWindow(64, 48, 0, 0, 0, 0, 0, 0, glfw.WINDOW))
        mixer.init()
        run_phase('window and stream')
    end)
end)
