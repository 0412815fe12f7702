-- minkit.sprites in the real host: sprites placed, rotated, scaled, flipped and coloured, read back
-- from the framebuffer; capacity, growth and rewriting; the OpenGL state kept; refusals. A scene's
-- vertex bytes and pixels go to the file SPRITES_RESULTS, which ctest's sprites.flavours_agree
-- compares between minlua and minlua-jit (which fills batches through FFI pointers).
local gl_window = require 'gl_window'
local gl = require 'gl'
local memarray = require 'memarray'
local textures = require 'minkit.textures'
local sprites = require 'minkit.sprites'
local message_of = require('test_errors').message_of

local SIZE = 64
local RED, GREEN, BLUE, WHITE = { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 }
local BLACK = { 0, 0, 0 }

-- The screen pixel at (x, y), y down, as { r, g, b }.
local function at(x, y)
    local p = gl_window.pixel(x, SIZE - 1 - y)
    return { p[1], p[2], p[3] }
end

local function near(expected, actual)
    for i = 1, 3 do
        if math.abs(expected[i] - actual[i]) > 1 then return false end
    end
    return true
end

local function frame(draw)
    gl.glClearColor(0, 0, 0, 1)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    draw()
    gl.glFinish()
end

local function get_integer(pname)
    local value = memarray('GLint', 1)
    gl.glGetIntegerv(pname, value:ptr())
    return value[0]
end

describe('minkit.sprites', function()
    local quadrants -- 4 x 4: red, green on top, blue, white below, in 2 x 2 blocks
    local red_block, white_block

    setup(function()
        gl_window.open(SIZE, SIZE)
        gl.glViewport(0, 0, SIZE, SIZE)
        gl.glMatrixMode(gl.GL_PROJECTION)
        gl.glLoadIdentity()
        gl.glOrtho(0, SIZE, SIZE, 0, -1, 1)
        gl.glMatrixMode(gl.GL_MODELVIEW)
        gl.glLoadIdentity()
        local rows = {}
        for y = 0, 3 do
            for x = 0, 3 do
                local colour = y < 2 and (x < 2 and RED or GREEN) or (x < 2 and BLUE or WHITE)
                rows[#rows + 1] = string.char(colour[1], colour[2], colour[3], 255)
            end
        end
        quadrants = textures.from_pixels(4, 4, table.concat(rows), 4, { filter = 'nearest', mipmaps = false })
        red_block, white_block = quadrants:region(0, 0, 2, 2), quadrants:region(2, 2, 2, 2)
    end)
    teardown(function()
        gl_window.close()
    end)

    it('places, scales, rotates, flips and colours sprites', function()
        local batch = sprites.batch(quadrants, 16)
        -- Each case: the add's arguments, then screen pixels and the colours they show.
        local cases = {
            { { nil, 2, 2 }, { 2, 2, RED }, { 5, 2, GREEN }, { 2, 5, BLUE }, { 5, 5, WHITE }, { 6, 6, BLACK } },
            { { nil, 10, 2, 0, 3, 2 }, { 12, 3, RED }, { 19, 3, GREEN }, { 12, 8, BLUE }, { 21, 9, WHITE },
                { 22, 5, BLACK } },
            -- A quarter turn about the centre: clockwise on a screen whose y runs down.
            { { nil, 32, 8, math.pi / 2, 2, 2, 2, 2 }, { 34, 6, RED }, { 34, 10, GREEN }, { 30, 6, BLUE },
                { 30, 10, WHITE }, { 27, 8, BLACK } },
            { { white_block, 40, 2, 0, 4, 4, 0, 0, 1, 0.5, 0, 1 }, { 44, 6, { 255, 128, 0 } } },
            { { red_block, 52, 2, 0, 4, 4, 0, 0, 1, 1, 1, 0.5 }, { 55, 5, { 128, 0, 0 } } },
            -- Out-of-range colours are clamped, only the channels given change.
            { { white_block, 52, 14, 0, 4, 4, 0, 0, 7, -1, nil, 0 / 0 }, { 55, 17, BLACK } },
            { { white_block, 40, 14, 0, 4, 4, 0, 0, 2, -1 }, { 44, 17, { 255, 0, 255 } } },
            -- A negative scale mirrors, about the position.
            { { nil, 10, 30, 0, -2, 2 }, { 9, 31, RED }, { 3, 31, GREEN }, { 9, 37, BLUE }, { 11, 31, BLACK } },
            -- The origin, in the region's pixels, lands on the position; sy defaults to sx.
            { { nil, 30, 40, 0, 2, nil, 4, 4 }, { 22, 32, RED }, { 29, 39, WHITE }, { 30, 40, BLACK } },
        }
        for i, case in ipairs(cases) do
            assert.are.equal(i, batch:add(unpack(case[1], 1, 12)))
        end
        assert.are.equal(#cases, batch:count())
        frame(function() batch:draw() end)
        for i, case in ipairs(cases) do
            for j = 2, #case do
                local x, y, colour = case[j][1], case[j][2], case[j][3]
                local seen = at(x, y)
                assert(near(colour, seen), ('sprite %d at (%d, %d): %s instead of %s'):format(i, x, y,
                    table.concat(seen, ' '), table.concat(colour, ' ')))
            end
        end
    end)

    it('refuses a sprite past its capacity, or grows and keeps its sprites', function()
        local fixed = sprites.batch(quadrants, 2)
        fixed:add(nil, 0, 0)
        fixed:add(nil, 4, 0)
        assert.matches('batch:add: the batch is full (capacity 2)', message_of(function() fixed:add(nil, 8, 0) end),
            1, true)
        assert.are.same({ 2, 2 }, { fixed:count(), fixed:capacity() })

        local growing = sprites.batch(quadrants, 2, { grow = true })
        for i = 1, 5 do
            assert.are.equal(i, growing:add(red_block, 10 * i, 10, 0, 2))
        end
        assert.are.same({ 5, 8 }, { growing:count(), growing:capacity() })
        frame(function() growing:draw() end)
        for i = 1, 5 do
            assert.is_true(near(RED, at(10 * i + 1, 11)), 'sprite ' .. i)
        end
    end)

    it('rewrites one sprite with set, and starts again after clear', function()
        local batch = sprites.batch(quadrants, 4)
        batch:add(red_block, 0, 0, 0, 4)
        batch:add(red_block, 20, 0, 0, 4)
        batch:set(1, white_block, 40, 40, 0, 4, 4, 0, 0, 0, 1, 0)
        frame(function() batch:draw() end)
        assert.is_true(near(BLACK, at(3, 3)))
        assert.is_true(near(RED, at(23, 3)))
        assert.is_true(near(GREEN, at(43, 43)))
        for _, index in ipairs({ 0, 3, 1.5, 'one' }) do
            assert.matches('batch:set: index ' .. (type(index) == 'string' and '"one"' or tostring(index))
                .. ' is not a sprite of the batch (1 to 2)', message_of(function() batch:set(index, nil, 0, 0) end),
                1, true)
        end
        batch:clear()
        assert.are.equal(0, batch:count())
        assert.are.equal(1, batch:add(nil, 0, 0))
    end)

    it('draws whatever the culling and puts back the OpenGL state it changes', function()
        local other = textures.from_pixels(1, 1, '\0', 1)
        local positions = memarray('float', 3 * 64)
        local normals = memarray('float', 3 * 64)
        gl.glBindTexture(gl.GL_TEXTURE_2D, other.id)
        gl.glDisable(gl.GL_TEXTURE_2D)
        gl.glDisable(gl.GL_BLEND)
        gl.glEnable(gl.GL_CULL_FACE)
        gl.glTexEnvi(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_DECAL)
        gl.glColor4f(0.25, 0.5, 0.75, 1)
        gl.glEnableClientState(gl.GL_VERTEX_ARRAY)
        gl.glVertexPointer(3, gl.GL_FLOAT, 0, positions:ptr())
        gl.glEnableClientState(gl.GL_NORMAL_ARRAY)
        gl.glNormalPointer(gl.GL_FLOAT, 0, normals:ptr())

        local batch = sprites.batch(quadrants, 4)
        batch:add(red_block, 0, 0, 0, 4, 4, 0, 0, 1, 1, 1, 0.5)
        frame(function() batch:draw() end)
        assert.is_true(near({ 128, 0, 0 }, at(3, 3)))

        local colour = memarray('GLfloat', 4)
        gl.glGetFloatv(gl.GL_CURRENT_COLOR, colour:ptr())
        local env = memarray('GLint', 1)
        gl.glGetTexEnviv(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, env:ptr())
        assert.are.same({
            other.id, false, false, true, gl.GL_DECAL, 0.25, 0.5, 0.75, 1,
            true, 3, 0, true, false, false,
        }, {
            get_integer(gl.GL_TEXTURE_BINDING_2D), gl.glIsEnabled(gl.GL_TEXTURE_2D), gl.glIsEnabled(gl.GL_BLEND),
            gl.glIsEnabled(gl.GL_CULL_FACE), env[0], colour[0], colour[1], colour[2], colour[3],
            gl.glIsEnabled(gl.GL_VERTEX_ARRAY), get_integer(gl.GL_VERTEX_ARRAY_SIZE),
            get_integer(gl.GL_VERTEX_ARRAY_STRIDE), gl.glIsEnabled(gl.GL_NORMAL_ARRAY),
            gl.glIsEnabled(gl.GL_TEXTURE_COORD_ARRAY), gl.glIsEnabled(gl.GL_COLOR_ARRAY),
        })
        gl.glDisableClientState(gl.GL_VERTEX_ARRAY)
        gl.glDisableClientState(gl.GL_NORMAL_ARRAY)
        gl.glDisable(gl.GL_CULL_FACE)
        gl.glTexEnvi(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_MODULATE)
        gl.glColor4f(1, 1, 1, 1)
        gl.glBindTexture(gl.GL_TEXTURE_2D, 0)
        other:free()
    end)

    it('names the value in every refusal', function()
        local other = textures.from_pixels(2, 2, ('\0'):rep(4), 1)
        local freed = textures.from_pixels(1, 1, '\0', 1)
        local batch = sprites.batch(freed, 1)
        freed:free()
        local good = sprites.batch(quadrants, 1)
        local cases = {
            { function() sprites.batch(nil, 4) end, 'sprites.batch: the first argument must be a texture' },
            { function() sprites.batch(freed, 4) end, 'sprites.batch: the texture made from pixels of 1 x 1 was freed' },
            { function() sprites.batch(quadrants, 0) end, 'capacity must be a whole number from 1 to 16777216, got 0' },
            { function() sprites.batch(quadrants, 2.5) end, 'got 2.5' },
            { function() sprites.batch(quadrants, 2 ^ 30) end, 'got 1073741824' },
            { function() sprites.batch(quadrants, 0 / 0) end, 'got nan' },
            { function() sprites.batch(quadrants, -(0 / 0)) end, 'got nan' },
            { function() sprites.batch(quadrants, 4, { grow = 'yes' }) end, 'option grow must be true or false, got "yes"' },
            { function() sprites.batch(quadrants, 4, { blend = 'multiply' }) end, 'option blend must be "alpha", "add" or false' },
            { function() sprites.batch(quadrants, 4, { capacity = 8 }) end, 'unknown option "capacity"' },
            { function() good:add(other:region(0, 0, 1, 1), 0, 0) end, 'the region is not one of the batch\'s texture' },
            { function() good:add(quadrants, 0, 0) end, 'or pass nil for the whole image' },
            { function() good:add(nil, nil, 0) end, "arithmetic on local 'x'" },
            { function() batch:draw() end, 'batch:draw: the batch\'s texture, made from pixels of 1 x 1, was freed' },
            { function() good.add(nil, 0, 0) end,
                'sprites: batch:add: called on nil, not a sprite batch (call it as batch:add(...), with a colon)' },
            { function() good.add(quadrants:region(0, 0, 1, 1), 0, 0) end, 'batch:add: called on a table, not a sprite batch' },
            { function() good.set(1, nil, 0, 0) end, 'batch:set: called on 1, not a sprite batch' },
            { function() good.draw() end, 'batch:draw: called on nil, not a sprite batch' },
            { function() good.clear('x') end, 'batch:clear: called on "x", not a sprite batch' },
            { function() good.count() end, 'batch:count: called on nil' },
            { function() good.capacity() end, 'batch:capacity: called on nil' },
        }
        for _, case in ipairs(cases) do
            local message = message_of(case[1])
            assert.is_string(message, case[2])
            assert.matches(case[2], message, 1, true)
        end
        assert.are.equal(0, good:count())
        other:free()
    end)

    it('gives the same vertex bytes and pixels in both flavours', function()
        local results = os.getenv('SPRITES_RESULTS')
        assert.is_string(results, 'SPRITES_RESULTS names the results file')
        os.remove(results)
        -- A smooth 16 x 16 texture with mipmaps and linear filtering, so that every coordinate counts.
        local texels = {}
        for y = 0, 15 do
            for x = 0, 15 do texels[#texels + 1] = string.char(x * 16, y * 16, (x * y) % 256, 128 + x * 8) end
        end
        local smooth = textures.from_pixels(16, 16, table.concat(texels), 4)
        local regions = { smooth:region(0, 0, 16, 16), smooth:region(3, 5, 7, 6), smooth:region(8.5, 0, 7.5, 9) }
        local count = 300
        local batch = sprites.batch(smooth, count)
        -- Filled many times over, so that minlua-jit compiles the loop before the last fill.
        for _ = 1, 60 do
            batch:clear()
            for i = 1, count do
                local angle = i % 5 == 0 and 0 or i * 0.37
                local scale = 0.25 + (i % 7) * 0.3
                if i % 3 == 0 then
                    batch:add(regions[i % 3 + 1], (i * 7.3) % SIZE, (i * 3.1) % SIZE, angle, scale, scale * 0.7,
                        i % 9, i % 4, (i % 11) / 10, (i % 13) / 12, (i % 17) / 16, (i % 5) / 4)
                else
                    batch:add(regions[i % 3 + 1], (i * 5.9) % SIZE, (i * 2.3) % SIZE, angle, scale)
                end
            end
        end
        frame(function() batch:draw() end)
        local file = assert(io.open(results, 'wb'))
        file:write(batch.floats:to_str(), gl_window.read_pixels(0, 0, SIZE, SIZE))
        file:close()
        smooth:free()
    end)
end)
