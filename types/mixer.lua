---@meta mixer
local mixer = {}

---A loaded sound. Its samples stay in memory until the program ends.
---@class mixer.sound_effect
local sound_effect = {}

---Plays the sound on the lowest-numbered free channel.
---@param left? number volume of the left side (default 1.0)
---@param right? number volume of the right side (default: left)
---@param loops? integer plays (default 1); 0 or less repeats until stopped
---@return integer|nil channel 0..63, or nil when all channels are busy
function sound_effect:play(left, right, loops) end

---Starts the output stream on the default device.
---@return true|nil ok
---@return string? error PortAudio's error text
function mixer.init() end

---Stops the output stream.
---@return true|nil ok
---@return string? error PortAudio's error text
function mixer.uninit() end

---Loads a 44100 Hz, 8 or 16-bit, mono or stereo PCM WAV file.
---@param path string
---@return mixer.sound_effect|nil sound
---@return string? error
function mixer.load_wav(path) end

---Loads a two-channel Ogg Vorbis file.
---@param path string
---@return mixer.sound_effect|nil sound
---@return string? error
function mixer.load_ogg(path) end

---Moves a channel's volumes linearly to new values.
---@param channel integer 0..63
---@param seconds number >= 0
---@param left number
---@param right? number default: left
function mixer.channel_fade_to(channel, seconds, left, right) end

---Stops a channel.
---@param channel integer 0..63
function mixer.channel_stop(channel) end

return mixer
