-- minkit.save in a data folder of the test's own (XDG_DATA_HOME, HOME through a wrapper of
-- os.getenv): where the folder is, that it is made, whole-file writes, and refused names.
local save_module = 'minkit.save'
local message_of, error_of = require('test_errors').message_of, require('test_errors').error_of

local root = os.tmpname()
os.remove(root)
assert(os.execute("mkdir -p '" .. root .. "'") == 0)

-- minkit.save loaded afresh with these environment variables in place of the real ones.
local function with_env(env, f)
    local getenv = os.getenv
    os.getenv = function(name) if env[name] ~= nil then return env[name] or nil end return getenv(name) end
    package.loaded[save_module] = nil
    local ok, err = pcall(f, require(save_module))
    os.getenv = getenv
    package.loaded[save_module] = nil
    assert(ok, err)
end

local function read_file(path)
    local f = io.open(path, 'rb')
    if not f then return nil end
    local data = f:read('*a')
    f:close()
    return data
end

describe('minkit.save', function()
    teardown(function() os.execute("rm -rf '" .. root .. "'") end)

    it('keeps the folder under XDG_DATA_HOME, else ~/.local/share, and makes it', function()
        local cases = {
            { { XDG_DATA_HOME = root .. '/xdg data', HOME = root .. '/home' }, root .. '/xdg data/my-game' },
            { { XDG_DATA_HOME = root .. "/it's/", HOME = root .. '/home' }, root .. "/it's/my-game" },
            -- A relative XDG_DATA_HOME is ignored, as the XDG rules say.
            { { XDG_DATA_HOME = 'relative', HOME = root .. '/home' }, root .. '/home/.local/share/my-game' },
            { { XDG_DATA_HOME = false, HOME = root .. '/home2' }, root .. '/home2/.local/share/my-game' },
        }
        for _, case in ipairs(cases) do
            with_env(case[1], function(save)
                assert.are.equal(case[2], save.folder('my-game'))
                assert.is_truthy(os.rename(case[2], case[2]), 'not made: ' .. case[2])
                assert.are.equal(case[2], save.folder('my-game')) -- there already
            end)
        end
    end)

    it('writes files whole, reads them back, and says when there is none', function()
        with_env({ XDG_DATA_HOME = root .. '/rw' }, function(save)
            local data, message = save.read('game', 'slot1')
            assert.is_nil(data)
            assert.is_truthy(message:find('save.read: can\'t open ' .. root .. '/rw/game/slot1: No such file', 1, true), message)
            local bytes = 'line 1\r\nbinary \0\255 end'
            assert.is_true(save.write('game', 'slot1', bytes))
            assert.are.equal(bytes, save.read('game', 'slot1'))
            assert.is_true(save.write('game', 'slot1', 'shorter'))
            assert.are.equal('shorter', read_file(root .. '/rw/game/slot1'))
            assert.is_nil(read_file(root .. '/rw/game/slot1.saving'))
            assert.is_true(save.write('game', 'empty', ''))
            assert.are.equal('', save.read('game', 'empty'))
        end)
    end)

    it('reports a folder or file it can\'t make, and leaves the old file when a write fails', function()
        with_env({ XDG_DATA_HOME = root .. '/blocked' }, function(save)
            -- A file where the game's folder should be.
            assert.is_true(os.execute("mkdir -p '" .. root .. "/blocked' && echo x >'" .. root .. "/blocked/game'") == 0)
            local message = message_of(function() save.folder('game') end)
            assert.is_truthy(message:find("save.folder: can't create the folder '" .. root .. "/blocked/game'", 1, true), message)
            local ok, write_message = save.write('game', 'f', 'data')
            assert.is_nil(ok)
            assert.is_truthy(write_message:find("save.write: can't create the folder", 1, true), write_message)
            -- The temporary file's name taken by a folder: the write fails, the old file stays.
            assert.is_true(save.write('other', 'f', 'old'))
            assert.is_true(os.execute("mkdir '" .. root .. "/blocked/other/f.saving'") == 0)
            ok, write_message = save.write('other', 'f', 'new')
            assert.is_nil(ok)
            assert.is_truthy(write_message:find("save.write: can't write '" .. root .. "/blocked/other/f.saving'", 1, true), write_message)
            assert.are.equal('old', save.read('other', 'f'))
        end)
        with_env({ XDG_DATA_HOME = false, HOME = false }, function(save)
            local message = message_of(function() save.folder('game') end)
            assert.are.equal('save.folder: no folder for saved data: neither XDG_DATA_HOME nor HOME is set to an absolute path', message)
        end)
    end)

    it('refuses names that are not one plain path component', function()
        with_env({ XDG_DATA_HOME = root .. '/names' }, function(save)
            local bad = { '', '.', '..', 'a/b', '../x', 'a b', "it's", '$(touch x)', 'a\0b', ('x'):rep(201) }
            for _, name in ipairs(bad) do
                local message = message_of(function() save.folder(name) end)
                assert.is_truthy(message and message:find("save.folder: the game's name must be 1 to 200 letters", 1, true), tostring(message))
                message = message_of(function() save.write('game', name, 'x') end)
                assert.is_truthy(message and message:find("save.write: the file's name must be", 1, true), tostring(message))
                message = message_of(function() save.read('game', name) end)
                assert.is_truthy(message and message:find("save.read: the file's name must be", 1, true), tostring(message))
            end
            assert.are.equal("save.folder: the game's name must be a string, not nil", message_of(function() save.folder() end))
            assert.are.equal('save.write: the data must be a string, not table', message_of(function() save.write('g', 'f', {}) end))
            -- At the caller's line: the game's, not the library's.
            for _, call in ipairs({ function() save.write('g', 'f', 5) end, function() save.read('g', '..') end,
                function() save.folder(1) end }) do
                local message = error_of(call)
                assert.is_truthy(message and message:find('^[^:]*save_test%.lua:%d+: save%.'), tostring(message))
            end
            assert.is_nil(io.open(root .. '/names', 'r') and os.rename(root .. '/names', root .. '/names'))
        end)
    end)
end)
