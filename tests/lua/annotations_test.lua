-- The editor annotation files under types/ against the modules themselves: every function an
-- annotation file declares on its module table exists in the module, every function of the
-- module is declared, and every value the file gives a module field is the module's own.
-- A module without an annotation file yet is reported as pending; a part of the authors' library
-- (minkit.NAME) is checked once it has one.
local MODULES = { 'collision.native', 'gl', 'glfw', 'glu', 'memarray', 'mixer', 'stb_image' }
local dir = assert(os.getenv('TYPES_DIR'), 'TYPES_DIR names the folder of annotation files')
-- And the parts of the authors' library (minkit.NAME, in the game folder's minkit/) that have
-- an annotation file; checked where the game folder holds the library (not in the Windows
-- tree, which builds none). lfs comes with busted, on every platform.
local is_part = {}
do
    local parts = {}
    for file in require('lfs').dir(dir) do
        local part = file:match('^(minkit%.[%w_]+)%.lua$')
        if part then parts[#parts + 1] = part end
    end
    table.sort(parts)
    for _, part in ipairs(parts) do
        MODULES[#MODULES + 1] = part
        is_part[part] = true
    end
end

local function read(path)
    local file = io.open(path)
    if not file then return nil end
    local text = file:read('*a')
    file:close()
    return text
end

-- What an annotation file says about its module: the name after ---@meta, the module
-- variable (the one the file returns), the functions declared on it and the values given to it.
local function parse(text)
    local info = { meta = text:match('^%-%-%-@meta%s+([%w_.]+)'), functions = {}, values = {} }
    for var in text:gmatch('\nreturn%s+([%w_]+)') do info.var = var end
    if info.var then
        for name in text:gmatch('\nfunction%s+' .. info.var .. '[.:]([%w_]+)%s*%(') do
            info.functions[name] = true
        end
        for name, rhs in text:gmatch('\n' .. info.var .. '%.([%w_]+)%s*=%s*([^\n]+)') do
            local value = loadstring('return ' .. rhs:gsub('%-%-.*$', ''))
            info.values[name] = value and setfenv(value, {})()
        end
    end
    return info
end

local function sorted(set)
    local list = {}
    for name in pairs(set) do list[#list + 1] = name end
    table.sort(list)
    return table.concat(list, ', ')
end

describe('annotation files', function()
    for _, name in ipairs(MODULES) do
        local text = read(dir .. '/' .. name .. '.lua')
        local library = io.open('minkit/' .. name:gsub('^minkit%.', '') .. '.lua')
        if library then library:close() end
        if not text then
            pending(name .. ': no annotation file yet')
        elseif is_part[name] and not library then
            pending(name .. ': no library in this game folder')
        else
            describe(name, function()
                local info = parse(text)

                it('names its module on the first line and returns the module variable', function()
                    assert.are.equal(name, info.meta)
                    assert.is_not_nil(info.var, 'the file ends with return <module variable>')
                end)

                it('declares exactly the functions of the module', function()
                    local module = require(name)
                    local missing, extra = {}, {}
                    for key, value in pairs(module) do
                        if type(value) == 'function' and not info.functions[key] then missing[key] = true end
                    end
                    for key in pairs(info.functions) do
                        if type(module[key]) ~= 'function' then extra[key] = true end
                    end
                    assert.are.equal('', sorted(missing), 'functions of the module not declared')
                    assert.are.equal('', sorted(extra), 'declared functions the module does not have')
                end)

                it('gives module fields the values the module has', function()
                    local module = require(name)
                    local wrong = {}
                    for key, value in pairs(info.values) do
                        if module[key] ~= value then
                            wrong[string.format('%s (%s, the module has %s)', key, tostring(value), tostring(module[key]))] = true
                        end
                    end
                    assert.are.equal('', sorted(wrong))
                end)
            end)
        end
    end

    it('describes only modules that exist', function()
        local known = {}
        for _, name in ipairs(MODULES) do known[name .. '.lua'] = true end
        for file in require('lfs').dir(dir) do
            if file:sub(1, 1) ~= '.' then
                assert.is_true(known[file] == true, file .. ' describes no module of the host')
            end
        end
    end)
end)
