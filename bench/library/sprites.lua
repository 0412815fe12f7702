-- The sprite batch's per-frame cost, in a game run by bench/library/run.sh under minlua and
-- minlua-jit: 10,000 sprites of one 64 x 64 atlas (four 16 x 16 regions) in an 800 x 600 window,
-- refilled and drawn every frame. Cases (argument 1):
--   rotated    every sprite rotated about its centre and coloured: add(region, x, y, angle, 1, 1, 8, 8, r, g, b, a)
--   plain      position only: add(region, x, y)
--   elements   rotated, minlua-jit filling through the array's elements (a[i] = v), not FFI pointers
--              (and so, as minlua does, writing a place's region and colour only when they change)
--   noted      rotated, minlua-jit with FFI pointers but writing regions and colours only when
--              they change, as minlua does
--   unnoted    rotated, minlua writing every element of every sprite, as minlua-jit does
--   mipmapped  rotated, the atlas with the default options (linear filtering and mipmaps)
--   calls      1,000 batches of one sprite, each drawn with its own draw call
--   calls_set  the same with texturing and alpha blending already enabled by the game, so that
--              each draw changes (and puts back) only the texture binding
--   calls_bound  the same with the atlas also bound by the game: each draw changes nothing
-- Prints "result CASE FLAVOUR FILL_MS SPRITES_PER_MS FRAME_MS FRAME_WALL_MS": the fill's processor
-- time a frame (the frame's glClear, batch:clear and the adds), sprites a millisecond of it, and
-- the whole frame's processor time (all threads: Mesa's llvmpipe draws on several) and wall time,
-- medians of the frames after a warm-up.
require 'glfw'
local gl = require 'gl'

local WIDTH, HEIGHT, COUNT = 800, 600, 10000
local WARMUP, FRAMES = 30, 120

local function median(values)
    table.sort(values)
    local n = #values
    return n % 2 == 1 and values[(n + 1) / 2] or (values[n / 2] + values[n / 2 + 1]) / 2
end

return function(case)
    -- The library's own source changed for a case: the FFI look-up taken out, or the notes of
    -- each place's region and colour kept under the FFI too, or not kept at all.
    local change = ({ elements = { "pcall%(require, 'ffi'%)", 'false' },
        noted = { 'if not ffi then batch.slot_regions', 'if true then batch.slot_regions' },
        unnoted = { 'if not ffi then batch.slot_regions', 'if false then batch.slot_regions' } })[case]
    if change then
        local file = assert(io.open('minkit/sprites.lua', 'rb'))
        local source, found = file:read('*a'):gsub(change[1], change[2])
        file:close()
        assert(found == 1, 'minkit/sprites.lua has changed: ' .. change[1])
        package.loaded['minkit.sprites'] = assert(loadstring(source, '=minkit/sprites.lua'))()
    end
    local textures = require 'minkit.textures'
    local sprites = require 'minkit.sprites'
    assert(glfw.Init() == glfw.TRUE, 'glfw.Init failed')
    assert(glfw.OpenWindow(WIDTH, HEIGHT, 8, 8, 8, 8, 0, 0, glfw.WINDOW) == glfw.TRUE, 'no window')
    glfw.SwapInterval(0)
    gl.glViewport(0, 0, WIDTH, HEIGHT)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glOrtho(0, WIDTH, HEIGHT, 0, -1, 1)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()

    local texels = {}
    for y = 0, 63 do
        for x = 0, 63 do
            local edge = x % 16 == 0 or y % 16 == 0 or x % 16 == 15 or y % 16 == 15
            texels[#texels + 1] = string.char(x * 4, y * 4, 255 - x * 2, edge and 0 or 255)
        end
    end
    local options = case ~= 'mipmapped' and { filter = 'nearest', mipmaps = false } or nil
    local atlas = textures.from_pixels(64, 64, table.concat(texels), 4, options)
    local regions = {}
    for i = 0, 3 do regions[i + 1] = atlas:region((i % 2) * 16, math.floor(i / 2) * 16, 16, 16) end

    local xs, ys, angles, reds = {}, {}, {}, {}
    for i = 1, COUNT do
        xs[i], ys[i] = (i * 37) % WIDTH, (i * 91) % HEIGHT
        angles[i], reds[i] = i * 0.01, (i % 10) / 10
    end

    local fill
    if case == 'calls_set' or case == 'calls_bound' then
        gl.glEnable(gl.GL_TEXTURE_2D)
        gl.glEnable(gl.GL_BLEND)
        gl.glBlendFunc(gl.GL_SRC_ALPHA, gl.GL_ONE_MINUS_SRC_ALPHA)
    end
    if case == 'calls_bound' then atlas:bind() end
    if case:match('^calls') then
        local batches = {}
        for i = 1, 1000 do batches[i] = sprites.batch(atlas, 1) end
        fill = function(frame)
            for i = 1, 1000 do
                local batch = batches[i]
                batch:clear()
                batch:add(regions[i % 4 + 1], xs[i], ys[i], angles[i] + frame * 0.01, 1, 1, 8, 8)
                batch:draw()
            end
            return 1000
        end
    else
        local batch = sprites.batch(atlas, COUNT)
        local rotated = case ~= 'plain'
        fill = function(frame)
            batch:clear()
            if rotated then
                local turn = frame * 0.01
                for i = 1, COUNT do
                    batch:add(regions[i % 4 + 1], xs[i], ys[i], angles[i] + turn, 1, 1, 8, 8, reds[i], 1, 0.5, 0.9)
                end
            else
                for i = 1, COUNT do batch:add(regions[i % 4 + 1], xs[i], ys[i]) end
            end
            return COUNT, batch
        end
    end

    local clock, now = os.clock, glfw.GetTime
    local fills, frames, walls = {}, {}, {}
    local count
    for frame = 1, WARMUP + FRAMES do
        local c0, w0 = clock(), now()
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        local n, batch = fill(frame)
        local c1 = clock()
        if batch then batch:draw() end
        glfw.SwapBuffers()
        local c2, w2 = clock(), now()
        if frame > WARMUP then
            fills[#fills + 1], frames[#frames + 1], walls[#walls + 1] = c1 - c0, c2 - c0, w2 - w0
        end
        count = n
    end
    local fill_ms = median(fills) * 1000
    io.write(('result %s %s %.3f %.0f %.3f %.3f\n'):format(case, jit and 'minlua-jit' or 'minlua', fill_ms,
        count / fill_ms, median(frames) * 1000, median(walls) * 1000))
end
