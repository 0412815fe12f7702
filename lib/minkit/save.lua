-- A folder of the game's own for saved games and settings, in the place the system keeps
-- programs' data: $XDG_DATA_HOME/NAME (by default ~/.local/share/NAME) on Linux,
-- %APPDATA%\NAME on Windows. The game folder itself may be read-only once installed.
--
--   local save = require 'minkit.save'
--   assert(save.write('rockfield', 'progress.txt', 'level=3\n'))
--   local text = save.read('rockfield', 'progress.txt')   -- nil, message when there is none
local save = {}

local windows = package.config:sub(1, 1) == '\\'
local separator = windows and '\\' or '/'

-- Names of the game and of its files: letters, digits, '.', '_' and '-', so that they are one
-- path component on every system and mean nothing to a shell.
local function check_name(value, what, level)
    if type(value) ~= 'string' then
        error(('%s must be a string, not %s'):format(what, type(value)), level + 1)
    end
    if value == '' or value == '.' or value == '..' or #value > 200 or value:find('[^%w%._%-]') then
        error(('%s must be 1 to 200 letters, digits, \'.\', \'_\' or \'-\' (and not \'.\' or \'..\'), not %q')
            :format(what, value), level + 1)
    end
end

-- The folder where the system keeps programs' data, or nil and why not.
local function data_home()
    if windows then
        local appdata = os.getenv('APPDATA')
        if not appdata or appdata == '' then return nil, 'APPDATA is not set' end
        return appdata
    end
    local xdg = os.getenv('XDG_DATA_HOME')
    -- The XDG rules: a relative path there is to be ignored.
    if xdg and xdg:sub(1, 1) == '/' then return xdg end
    local home = os.getenv('HOME')
    if not home or home:sub(1, 1) ~= '/' then
        return nil, 'neither XDG_DATA_HOME nor HOME is set to an absolute path'
    end
    return home .. '/.local/share'
end

local function path_of(name, level, caller)
    check_name(name, caller .. ': the game\'s name', level + 1)
    local home, why = data_home()
    if not home then error(('%s: no folder for saved data: %s'):format(caller, why), level + 1) end
    home = home:gsub('[/\\]+$', '')
    return home .. separator .. name
end

local function is_directory(path)
    -- Renaming a directory to itself succeeds, and fails for what is not there; a file is
    -- told apart by opening it as one (a directory opens on Linux but can't be read).
    if not os.rename(path, path) then return false end
    local f = io.open(path, 'rb')
    if not f then return true end
    local ok, _, code = f:read(1)
    f:close()
    return ok == nil and code == 21 -- EISDIR
end

local function shell_quoted(path)
    if windows then
        if path:find('["%%]') then return nil end
        return '"' .. path .. '"'
    end
    return "'" .. path:gsub("'", "'\\''") .. "'"
end

-- The game's folder, created (with the folders above it) when missing. Raises an error naming
-- the folder when it can't be made.
function save.folder(name)
    local path = path_of(name, 2, 'save.folder')
    if is_directory(path) then return path end
    local quoted = shell_quoted(path)
    if not quoted then error(('save.folder: can\'t create \'%s\': the path holds " or %%'):format(path), 2) end
    local command = windows and ('mkdir ' .. quoted .. ' 2>&1') or ('mkdir -p -- ' .. quoted .. ' 2>&1')
    local pipe = io.popen(command, 'r')
    local output = pipe and pipe:read('*a') or ''
    if pipe then pipe:close() end
    if not is_directory(path) then
        output = output:gsub('%s+$', '')
        error(('save.folder: can\'t create the folder \'%s\'%s'):format(path,
            output ~= '' and ': ' .. output or ''), 2)
    end
    return path
end

-- Writes data (a string) to the file in the game's folder, whole or not at all: into a
-- temporary file beside it first, which then takes the file's place. true, or nil and a message.
-- On Windows the old file is removed just before the new one takes its name.
function save.write(name, file, data)
    check_name(file, 'save.write: the file\'s name', 2)
    if type(data) ~= 'string' then
        error(('save.write: the data must be a string, not %s'):format(type(data)), 2)
    end
    path_of(name, 2, 'save.write')
    local made, folder = pcall(save.folder, name)
    if not made then return nil, (folder:gsub('^save%.folder', 'save.write')) end
    local path = folder .. separator .. file
    local temporary = path .. '.saving'
    local f, why = io.open(temporary, 'wb')
    if not f then return nil, ('save.write: can\'t write \'%s\': %s'):format(temporary, why) end
    local ok, write_error = f:write(data)
    local closed, close_error = f:close()
    if not ok or not closed then
        os.remove(temporary)
        return nil, ('save.write: can\'t write \'%s\': %s'):format(temporary, tostring(write_error or close_error))
    end
    local renamed, rename_error = os.rename(temporary, path)
    if not renamed and windows then
        os.remove(path)
        renamed, rename_error = os.rename(temporary, path)
    end
    if not renamed then
        os.remove(temporary)
        return nil, ('save.write: can\'t replace \'%s\': %s'):format(path, tostring(rename_error))
    end
    return true
end

-- The contents of the file in the game's folder, or nil and a message (when it is missing too:
-- a first run has no saved game).
function save.read(name, file)
    check_name(file, 'save.read: the file\'s name', 2)
    local path = path_of(name, 2, 'save.read') .. separator .. file
    local f, why = io.open(path, 'rb')
    if not f then return nil, ('save.read: can\'t open %s'):format(why) end
    local data, read_error = f:read('*a')
    f:close()
    if not data then return nil, ('save.read: can\'t read \'%s\': %s'):format(path, tostring(read_error)) end
    return data
end

return save
