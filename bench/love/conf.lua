-- LÖVE's configuration for both rows: an 800x600 window without vsync, and only the modules
-- the rows use.
function love.conf(t)
    t.window.title = 'bench'
    t.window.width, t.window.height = 800, 600
    t.window.vsync = 0
    t.window.msaa = 0
    t.window.resizable = false
    t.window.highdpi = false
    t.modules.audio, t.modules.sound, t.modules.joystick = false, false, false
    t.modules.physics, t.modules.video, t.modules.touch = false, false, false
end
