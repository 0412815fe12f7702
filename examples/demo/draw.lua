-- Drawing with OpenGL 1.1: every shape goes through vertex arrays held in memarrays, and the
-- background planet is a GLU quadric under a GLU perspective projection.
local gl = require 'gl'
local glu = require 'glu'
local memarray = require 'memarray'
local text = require 'minkit.text'

local draw = {}
local W, H = 800, 600
local textures
local quadric

-- Vertex and texture-coordinate arrays: OpenGL keeps their addresses until the draw call, so
-- they live here for the whole game and are refilled in place.
local function new_array(floats) return memarray('float', floats) end
local quad_vertices, quad_texcoords = new_array(8), new_array(8)
local lines = new_array(2 * 2 * 7 * 12) -- enough segments for a dozen digits
local circle = new_array(2 * 32)
local rock_arrays = setmetatable({}, { __mode = "k" }) -- dropped with their rocks

local function set(array, ...)
    local values = { ... }
    for i = 1, #values do array[i - 1] = values[i] end
end

local function vertex_arrays(vertices, texcoords)
    gl.glVertexPointer(2, gl.GL_FLOAT, 0, vertices:ptr())
    if texcoords then
        gl.glEnableClientState(gl.GL_TEXTURE_COORD_ARRAY)
        gl.glTexCoordPointer(2, gl.GL_FLOAT, 0, texcoords:ptr())
    else
        gl.glDisableClientState(gl.GL_TEXTURE_COORD_ARRAY)
    end
end

local function textured(texture)
    if texture then
        gl.glEnable(gl.GL_TEXTURE_2D)
        gl.glBindTexture(gl.GL_TEXTURE_2D, texture.id)
    else
        gl.glDisable(gl.GL_TEXTURE_2D)
    end
end

function draw.init(loaded)
    textures = loaded
    quadric = glu.gluNewQuadric()
    glu.gluQuadricTexture(quadric, true)
    gl.glEnableClientState(gl.GL_VERTEX_ARRAY)
    gl.glEnable(gl.GL_BLEND)
    gl.glBlendFunc(gl.GL_SRC_ALPHA, gl.GL_ONE_MINUS_SRC_ALPHA)
    gl.glTexEnvi(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_MODULATE)
    gl.glClearColor(0.02, 0.02, 0.06, 1)
end

-- A rock's triangle fan (its centre, then its rim, closed) with texture coordinates taken from
-- its own shape, made once per rock.
local function rock_fan(rock)
    local fan = rock_arrays[rock]
    if fan then return fan end
    local n = #rock.coords / 2
    local vertices, texcoords = new_array(2 * (n + 2)), new_array(2 * (n + 2))
    vertices[0], vertices[1], texcoords[0], texcoords[1] = 0, 0, 0.5, 0.5
    for i = 0, n do
        local k = i % n
        local x, y = rock.coords[2 * k + 1], rock.coords[2 * k + 2]
        vertices[2 * i + 2], vertices[2 * i + 3] = x, y
        texcoords[2 * i + 2], texcoords[2 * i + 3] = 0.5 + x / 64, 0.5 + y / 64
    end
    fan = { vertices = vertices, texcoords = texcoords, count = n + 2 }
    rock_arrays[rock] = fan
    return fan
end

-- A w by h sprite centred on the origin of the current matrix; texture rows run from the top.
local function sprite(texture, w, h)
    textured(texture)
    set(quad_vertices, -w / 2, -h / 2, w / 2, -h / 2, w / 2, h / 2, -w / 2, h / 2)
    set(quad_texcoords, 0, 1, 1, 1, 1, 0, 0, 0)
    vertex_arrays(quad_vertices, quad_texcoords)
    gl.glDrawArrays(gl.GL_TRIANGLE_FAN, 0, 4)
end

local function rectangle(x, y, w, h, r, g, b, a)
    textured(nil)
    gl.glColor4f(r, g, b, a or 1)
    set(quad_vertices, x, y, x + w, y, x + w, y + h, x, y + h)
    vertex_arrays(quad_vertices)
    gl.glDrawArrays(gl.GL_TRIANGLE_FAN, 0, 4)
end

local function ring(x, y, radius, r, g, b, a)
    textured(nil)
    gl.glColor4f(r, g, b, a)
    for i = 0, 31 do
        local t = 2 * math.pi * i / 32
        circle[2 * i], circle[2 * i + 1] = x + radius * math.cos(t), y + radius * math.sin(t)
    end
    vertex_arrays(circle)
    gl.glDrawArrays(gl.GL_LINE_LOOP, 0, 32)
end

-- Seven-segment digits, 'size' high, from (x, y) at the bottom left.
local SEGMENTS = {
    a = { 0, 2, 1, 2 }, b = { 1, 2, 1, 1 }, c = { 1, 1, 1, 0 }, d = { 0, 0, 1, 0 },
    e = { 0, 0, 0, 1 }, f = { 0, 1, 0, 2 }, g = { 0, 1, 1, 1 },
}
local DIGITS = { [0] = 'abcdef', 'bc', 'abged', 'abgcd', 'fgbc', 'afgcd', 'afgedc', 'abc', 'abcdefg', 'abcdfg' }

local function number(value, x, y, size, r, g, b)
    local text = tostring(math.floor(value))
    local n, half = 0, size / 2
    for i = 1, math.min(#text, 12) do
        local segments = DIGITS[tonumber(text:sub(i, i))] or ''
        local left = x + (i - 1) * size * 0.8
        for s in segments:gmatch('.') do
            local seg = SEGMENTS[s]
            lines[n], lines[n + 1] = left + seg[1] * half, y + seg[2] * half
            lines[n + 2], lines[n + 3] = left + seg[3] * half, y + seg[4] * half
            n = n + 4
        end
    end
    textured(nil)
    gl.glColor4f(r, g, b, 1)
    vertex_arrays(lines)
    gl.glDrawArrays(gl.GL_LINES, 0, n / 2)
end

-- A line of text centred on centre_x with its top at top, in the game's coordinates (y up):
-- the library lays text out with y growing downward, so y is flipped around the line's top.
local function label(font, s, centre_x, top, r, g, b)
    gl.glPushMatrix()
    gl.glTranslatef(math.floor(centre_x - font:width(s) / 2), top, 0)
    gl.glScalef(1, -1, 1)
    font:draw(s, 0, 0, r, g, b)
    gl.glPopMatrix()
end

local function background(time)
    -- Stars: a repeating texture that scrolls slowly.
    gl.glColor4f(1, 1, 1, 1)
    textured(textures.stars)
    local s = time * 0.01
    set(quad_vertices, 0, 0, W, 0, W, H, 0, H)
    set(quad_texcoords, s, 2.4, s + 3.2, 2.4, s + 3.2, 0, s, 0)
    vertex_arrays(quad_vertices, quad_texcoords)
    gl.glDrawArrays(gl.GL_TRIANGLE_FAN, 0, 4)

    -- A planet turning in the distance, in perspective.
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glPushMatrix()
    gl.glLoadIdentity()
    glu.gluPerspective(40, W / H, 1, 50)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glPushMatrix()
    gl.glLoadIdentity()
    glu.gluLookAt(0, 0, 12, 0, 0, 0, 0, 1, 0)
    gl.glTranslatef(2.6, 1.3, -4)
    gl.glRotatef(-70, 1, 0, 0)
    gl.glRotatef(time * 8, 0, 0, 1)
    textured(textures.planet)
    gl.glColor4f(0.8, 0.8, 0.9, 1)
    glu.gluSphere(quadric, 1.8, 32, 16)
    gl.glPopMatrix()
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glPopMatrix()
    gl.glMatrixMode(gl.GL_MODELVIEW)
end

-- The whole frame. viewport_w, viewport_h: the window's size in pixels; cursor: world
-- coordinates of the mouse, or nil.
function draw.frame(state, time, viewport_w, viewport_h, cursor, paused)
    gl.glViewport(0, 0, viewport_w, viewport_h)
    gl.glClear(gl.GL_COLOR_BUFFER_BIT)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    glu.gluOrtho2D(0, W, 0, H)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()

    background(time)

    for _, rock in ipairs(state.rocks) do
        local fan = rock_fan(rock)
        gl.glPushMatrix()
        gl.glTranslatef(rock.x, rock.y, 0)
        gl.glRotatef(math.deg(rock.angle), 0, 0, 1)
        textured(textures.rock)
        gl.glColor4f(1, 1, 1, 1)
        vertex_arrays(fan.vertices, fan.texcoords)
        gl.glDrawArrays(gl.GL_TRIANGLE_FAN, 0, fan.count)
        textured(nil)
        gl.glColor4f(0.25, 0.2, 0.18, 1)
        gl.glLineWidth(2)
        gl.glDrawArrays(gl.GL_LINE_LOOP, 1, fan.count - 2)
        gl.glPopMatrix()
    end

    gl.glColor4f(1, 1, 1, 1)
    for _, gem in ipairs(state.gems) do
        gl.glPushMatrix()
        gl.glTranslatef(gem.x, gem.y, 0)
        gl.glRotatef(math.deg(gem.angle), 0, 0, 1)
        local pulse = 22 + 3 * math.sin(time * 6)
        sprite(textures.gem, pulse, pulse)
        gl.glPopMatrix()
    end

    local ship = state.ship
    gl.glPushMatrix()
    gl.glTranslatef(ship.x, ship.y, 0)
    gl.glRotatef(math.deg(ship.angle), 0, 0, 1)
    gl.glColor4f(1, 1, 1, 1)
    sprite(textures.player, 48, 48)
    gl.glPopMatrix()
    if state.invulnerable > 0 then
        ring(ship.x, ship.y, 30, 0.3, 0.8, 1, state.invulnerable / 1.5)
    end

    if cursor then
        textured(nil)
        gl.glColor4f(1, 1, 1, 0.6)
        gl.glLineWidth(1)
        set(lines, cursor.x - 8, cursor.y, cursor.x + 8, cursor.y, cursor.x, cursor.y - 8, cursor.x, cursor.y + 8)
        vertex_arrays(lines)
        gl.glDrawArrays(gl.GL_LINES, 0, 4)
    end

    -- The bar at the top: score, time left, shields.
    rectangle(0, H - 40, W, 40, 0.05, 0.05, 0.12, 0.85)
    gl.glLineWidth(3)
    number(state.score, 16, H - 32, 24, 0.4, 1, 0.7)
    local fraction = state.time_left / 60
    rectangle(200, H - 26, 400, 12, 0.2, 0.2, 0.3)
    rectangle(200, H - 26, 400 * fraction, 12, 1 - fraction, 0.4 + 0.5 * fraction, 0.9)
    for i = 1, state.shields do
        rectangle(W - 30 * i - 10, H - 30, 20, 20, 0.3, 0.8, 1)
    end

    if state.over then
        rectangle(0, 0, W, H - 40, 0, 0, 0, math.min(0.6, state.over_for))
        gl.glLineWidth(6)
        local digits = #tostring(state.score)
        number(state.score, W / 2 - digits * 40, H / 2 - 50, 100, 0.4, 1, 0.7)
        label(text.font(32), 'Round over', W / 2, H / 2 + 110, 1, 1, 1)
        if state.over_for % 1 < 0.6 then -- a blinking "play again" arrow
            textured(nil)
            gl.glColor4f(0.4, 1, 0.7, 1)
            set(quad_vertices, W / 2 - 18, H / 2 - 130, W / 2 + 22, H / 2 - 110, W / 2 - 18, H / 2 - 90)
            vertex_arrays(quad_vertices)
            gl.glDrawArrays(gl.GL_TRIANGLES, 0, 3)
            label(text.font(16), 'R, Enter or a click to play again', W / 2, H / 2 - 145, 0.4, 1, 0.7)
        end
    elseif paused then
        rectangle(0, 0, W, H - 40, 0, 0, 0, 0.4)
        label(text.font(32), 'Paused', W / 2, H / 2 + 20, 1, 1, 1)
        label(text.font(16), 'P to go on', W / 2, H / 2 - 25, 0.8, 0.8, 0.9)
    end
    gl.glLineWidth(1)
end

return draw
