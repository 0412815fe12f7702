-- The game that scripts/check-assets.sh runs (as init.lua beside a copy of the host): it
-- loads each file of a list with the host's own loaders, so that every verdict is the
-- host's. Arguments: the list (entries "KIND<tab>PATH<zero byte>", KIND wav, ogg or image)
-- and the file to write the verdicts to, one line per entry, written out before the next
-- file is loaded (a crash in a decoder then shows which file caused it):
--   INDEX<tab>ok<tab>[RATE]        loads (RATE: an Ogg file's sample rate, when known)
--   INDEX<tab>speed<tab>RATE       an Ogg file that loads but is not at 44100 Hz
--   INDEX<tab>refused<tab>MESSAGE  the loader's message
local mixer = require 'mixer'
local stb_image = require 'stb_image'

-- The sample rate and channel count of an Ogg Vorbis file, from its identification header
-- (the first packet, alone on the first page); nil if the file doesn't start with one.
local function ogg_format(path)
    local file = io.open(path, 'rb')
    if not file then return nil end
    local page = file:read(27)
    if not page or #page < 27 or page:sub(1, 4) ~= 'OggS' then
        file:close()
        return nil
    end
    file:read(page:byte(27)) -- the segment table
    local packet = file:read(16)
    file:close()
    if not packet or #packet < 16 or packet:sub(1, 7) ~= '\1vorbis' then return nil end
    local b1, b2, b3, b4 = packet:byte(13, 16)
    return b1 + b2 * 256 + b3 * 65536 + b4 * 16777216, packet:byte(12)
end

local function verdict(kind, path)
    if kind == 'wav' then
        local sound, message = mixer.load_wav(path)
        if not sound then return 'refused', message end
        return 'ok', ''
    elseif kind == 'ogg' then
        local sound, message = mixer.load_ogg(path)
        if not sound then return 'refused', message end
        local rate = ogg_format(path)
        if rate and rate ~= 44100 then return 'speed', tostring(rate) end
        return 'ok', rate and tostring(rate) or ''
    elseif kind == 'image' then
        local pixels, message = stb_image.load(path)
        if not pixels then return 'refused', message end
        return 'ok', ''
    end
    return 'refused', 'unknown kind ' .. kind
end

return function(list_path, result_path)
    local list = assert(io.open(list_path, 'rb'))
    local entries = list:read('*a')
    list:close()
    local out = assert(io.open(result_path, 'wb'))
    local index = 0
    for kind, path in entries:gmatch('(%a+)\t([^%z]*)%z') do
        local result, detail = verdict(kind, path)
        out:write(index, '\t', result, '\t', (tostring(detail):gsub('[\r\n\t]', ' ')), '\n')
        out:flush()
        index = index + 1
    end
    out:close()
end
