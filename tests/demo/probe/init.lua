-- Exits 0 when every module the demo uses can be required, and names the missing ones.
return function()
    local missing = {}
    for _, name in ipairs { 'glfw', 'gl', 'glu', 'stb_image', 'mixer', 'memarray', 'collision.native' } do
        if not pcall(require, name) then missing[#missing + 1] = name end
    end
    if #missing > 0 then error('missing modules: ' .. table.concat(missing, ', '), 0) end
end
