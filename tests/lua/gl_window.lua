-- Shared by the gl, glu and glfw tests: the window and its OpenGL context, opened with the glfw
-- module, and the back buffer's pixels read through the gl module into memory arrays.
require 'glfw'
local gl = require 'gl'
local memarray = require 'memarray'

local gl_window = {}

-- Opens the window, width x height, with its context current.
function gl_window.open(width, height)
    assert(glfw.Init() == 1, 'glfw.Init failed')
    assert(glfw.OpenWindow(width, height, 0, 0, 0, 0, 0, 0, glfw.WINDOW) == 1, 'glfw.OpenWindow failed')
end

-- Closes the window. GLFW stays initialised: terminating it unloads the DRI driver, whose last
-- allocations LeakSanitizer would then report from an unknown module.
function gl_window.close()
    glfw.CloseWindow()
end

-- The back buffer's RGBA bytes in the rectangle at (x, y), bottom row first.
function gl_window.read_pixels(x, y, width, height)
    local pixels = memarray('GLubyte', width * height * 4)
    gl.glReadBuffer(gl.GL_BACK)
    gl.glPixelStorei(gl.GL_PACK_ALIGNMENT, 1)
    gl.glReadPixels(x, y, width, height, gl.GL_RGBA, gl.GL_UNSIGNED_BYTE, pixels:ptr())
    return pixels:to_str()
end

-- The back buffer's pixel at (x, y) as { r, g, b, a }.
function gl_window.pixel(x, y)
    return { gl_window.read_pixels(x, y, 1, 1):byte(1, 4) }
end

return gl_window
