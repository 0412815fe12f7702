-- minlua side of both rows: the window and the OpenGL state that LÖVE sets up for its games
-- (pixel coordinates with y down, alpha blending, textures modulated by a white colour), a
-- texture from a PNG file, and the loop that draws frames until the timer has its figure.
require 'glfw'
local gl = require 'gl'
local memarray = require 'memarray'
local stb_image = require 'stb_image'
local common = require 'common'

local setup = {}

function setup.window()
    assert(glfw.Init() == glfw.TRUE, 'glfw.Init failed')
    assert(glfw.OpenWindow(common.WIDTH, common.HEIGHT, 8, 8, 8, 8, 0, 0, glfw.WINDOW) == glfw.TRUE,
        'no window')
    glfw.SwapInterval(0)
    gl.glViewport(0, 0, common.WIDTH, common.HEIGHT)
    gl.glMatrixMode(gl.GL_PROJECTION)
    gl.glLoadIdentity()
    gl.glOrtho(0, common.WIDTH, common.HEIGHT, 0, -1, 1)
    gl.glMatrixMode(gl.GL_MODELVIEW)
    gl.glLoadIdentity()
    gl.glEnable(gl.GL_BLEND)
    gl.glBlendFunc(gl.GL_SRC_ALPHA, gl.GL_ONE_MINUS_SRC_ALPHA)
    gl.glEnable(gl.GL_TEXTURE_2D)
    gl.glTexEnvi(gl.GL_TEXTURE_ENV, gl.GL_TEXTURE_ENV_MODE, gl.GL_MODULATE)
    gl.glColor4f(1, 1, 1, 1)
    gl.glClearColor(0, 0, 0, 1)
end

-- A texture from a PNG file, nearest filtering (both sides), bound.
function setup.texture(path)
    local pixels, width, height = stb_image.load(path, 4)
    assert(pixels, path)
    local ids = memarray('GLuint', 1)
    gl.glGenTextures(1, ids:ptr())
    gl.glBindTexture(gl.GL_TEXTURE_2D, ids[0])
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MAG_FILTER, gl.GL_NEAREST)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_MIN_FILTER, gl.GL_NEAREST)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_S, gl.GL_CLAMP)
    gl.glTexParameteri(gl.GL_TEXTURE_2D, gl.GL_TEXTURE_WRAP_T, gl.GL_CLAMP)
    gl.glPixelStorei(gl.GL_UNPACK_ALIGNMENT, 1)
    gl.glTexImage2D(gl.GL_TEXTURE_2D, 0, gl.GL_RGBA, width, height, 0, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE,
        pixels)
    return width, height
end

-- An array of quads, four vertices of x, y, u, v each, set as the vertex and texture-coordinate
-- arrays. It lives as long as the game: OpenGL keeps its address.
function setup.quads(count)
    local v = memarray('float', 16 * count)
    gl.glEnableClientState(gl.GL_VERTEX_ARRAY)
    gl.glEnableClientState(gl.GL_TEXTURE_COORD_ARRAY)
    gl.glVertexPointer(2, gl.GL_FLOAT, 16, v:ptr(0))
    gl.glTexCoordPointer(2, gl.GL_FLOAT, 16, v:ptr(2))
    return v
end

-- Frames of draw() (which returns the number of quads to draw from the array) until the timer
-- has its figure.
function setup.run(row, draw)
    local frame = common.timer(row, common.HOST)
    while true do
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        gl.glDrawArrays(gl.GL_QUADS, 0, 4 * draw())
        glfw.SwapBuffers()
        if frame(glfw.GetTime()) then return end
        if glfw.GetWindowParam(glfw.OPENED) ~= glfw.TRUE then error('window closed', 0) end
    end
end

-- Frames of draw() (which draws the frame itself, through the library) until the timer has its
-- figure: the same loop as run's, without its array.
function setup.frames(row, draw)
    local frame = common.timer(row, common.HOST)
    while true do
        gl.glClear(gl.GL_COLOR_BUFFER_BIT)
        draw()
        glfw.SwapBuffers()
        if frame(glfw.GetTime()) then return end
        if glfw.GetWindowParam(glfw.OPENED) ~= glfw.TRUE then error('window closed', 0) end
    end
end

return setup
