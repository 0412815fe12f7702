function love.conf(t)
    t.window.title = 'First game'
    t.window.width, t.window.height = 640, 480
    -- Modules the game does not use, not started.
    t.modules.audio, t.modules.sound, t.modules.joystick = false, false, false
    t.modules.physics, t.modules.video, t.modules.touch = false, false, false
end
