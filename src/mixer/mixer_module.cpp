// Lua binding of the mixer: sound effect objects, the channel calls and the output stream's
// switch. The channel table and the stream are process-wide, as there is one audio device.
//
// Every function here can raise a Lua error, so none holds an object with a destructor across
// a call into Lua. The sound effect metatable is upvalue 1 of every function, so sounds are
// recognised by a pointer comparison rather than a registry lookup by name.
#include "mixer/mixer_module.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>

#include <lua.hpp>

#include "common/userdata_check.h"
#include "mixer/audio_stream.h"
#include "mixer/engine.h"
#include "mixer/sound_loaders.h"

namespace {

constexpr const char* sound_effect_type = "mixer.sound_effect";
constexpr const char* uninitializer_key = "mixer.uninitializer";
// How long channel_fade_to waits for the audio thread to take the previous request: many
// buffers' worth, so that it gives up only when the stream has stopped calling back.
constexpr auto fade_patience = std::chrono::seconds(1);

bool mixer__initted = false;
const char* error_string = "";

// Never destroyed: a stream left running by a failed uninit may still mix at exit.
mixer::engine& channels()
{
    static auto* table = new mixer::engine;
    return *table;
}

// Every record ever loaded. A sound effect's block must hold one of these: the debug library
// can dress any 8-byte userdata (an open file, say) as a sound effect.
std::unordered_set<const mixer::sound_data*>& loaded_sounds()
{
    static auto* sounds = new std::unordered_set<const mixer::sound_data*>;
    return *sounds;
}

bool remember(const mixer::sound_data* sound)
{
    try {
        loaded_sounds().insert(sound);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void check_initted(lua_State* L)
{
    if (!mixer__initted) {
        lua_pushstring(L, "please call mixer.init() first");
        lua_error(L);
    }
}

// A channel number from Lua, checked before any channel is touched.
int check_channel(lua_State* L, lua_Integer ch)
{
    if (ch < 0 || ch >= mixer::channel_count)
        luaL_argerror(L, 1, "invalid channel given");
    return static_cast<int>(ch);
}

const mixer::sound_data* check_sound(lua_State* L, int idx)
{
    auto* block = static_cast<const mixer::sound_data**>(
        binding::check_own_udata(L, idx, sound_effect_type, sizeof(const mixer::sound_data*)));
    const mixer::sound_data* sound = *block;
    if (!loaded_sounds().count(sound))
        luaL_typerror(L, idx, sound_effect_type);
    return sound;
}

using loader_fn = mixer::sound_data* (*)(const char* path, const char** error);

// unopenable: the loader's message for a file that cannot be opened.
int generic_sound_loader(lua_State* L, loader_fn loader, const char* unopenable)
{
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    // A zero byte would end the name early and open another file than the one asked for.
    if (std::strlen(path) != length) {
        error_string = unopenable;
        lua_pushnil(L);
        lua_pushstring(L, error_string);
        return 2;
    }
    // The object first: once the record exists, nothing may fail before it is owned.
    auto* block = static_cast<const mixer::sound_data**>(lua_newuserdata(L, sizeof(const mixer::sound_data*)));
    *block = nullptr;
    const char* error = nullptr;
    mixer::sound_data* sound = loader(path, &error);
    if (sound && !remember(sound)) {
        mixer::delete_sound_data(sound);
        sound = nullptr;
        error = mixer::messages::out_of_memory;
    }
    if (!sound) {
        error_string = error;
        lua_pushnil(L);
        lua_pushstring(L, error_string);
        return 2;
    }
    *block = sound;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

int mixer__load_wav(lua_State* L)
{
    return generic_sound_loader(L, mixer::load_wav, mixer::messages::file_not_found);
}

int mixer__load_ogg(lua_State* L)
{
    return generic_sound_loader(L, mixer::load_ogg, mixer::messages::ogg_failed);
}

int32_t to_loops(lua_Integer n)
{
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

// sound:play([left [, right [, loops]]]): the channel now playing the sound, or nil when all
// are busy.
int sound_effect__play(lua_State* L)
{
    check_initted(L);
    const mixer::sound_data* sound = check_sound(L, 1);
    const float left = mixer::to_single(luaL_optnumber(L, 2, 1.0));
    const float right = mixer::to_single(luaL_optnumber(L, 3, left));
    const int32_t loops = to_loops(luaL_optinteger(L, 4, 1));
    const int ch = channels().play(sound, {left, right}, loops);
    if (ch < 0)
        lua_pushnil(L);
    else
        lua_pushinteger(L, ch);
    return 1;
}

// mixer.channel_fade_to(channel, seconds, left [, right])
int mixer__channel_fade_to(lua_State* L)
{
    check_initted(L);
    const lua_Integer ch = luaL_checkinteger(L, 1);
    // Rounded as it is read: the check below sees the duration that the fade will have.
    const float seconds = mixer::to_single(luaL_checknumber(L, 2));
    const float left = mixer::to_single(luaL_checknumber(L, 3));
    const float right = mixer::to_single(luaL_optnumber(L, 4, left));
    const int channel = check_channel(L, ch);
    if (!(seconds >= 0))
        luaL_argerror(L, 2, "invalid duration given");
    const int32_t frames = mixer::seconds_to_frames(seconds);
    if (channels().fade_to(channel, frames, {left, right}, fade_patience) == mixer::fade_result::timed_out)
        luaL_error(L, "mixer.channel_fade_to(): the audio stream stopped taking requests");
    return 0;
}

int mixer__channel_stop(lua_State* L)
{
    check_initted(L);
    channels().stop(check_channel(L, luaL_checkinteger(L, 1)));
    return 0;
}

int mixer__init(lua_State* L)
{
    if (!mixer__initted) {
        channels().stop_all();
        if (const char* error = mixer::start_output(channels())) {
            error_string = error;
            lua_pushnil(L);
            lua_pushstring(L, error_string);
            return 2;
        }
        mixer__initted = true;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// Also the finaliser of the shutdown sentinel, which the closing Lua state runs.
int mixer__uninit(lua_State* L)
{
    if (mixer__initted) {
        mixer__initted = false;
        if (const char* error = mixer::stop_output()) {
            error_string = error;
            lua_pushnil(L);
            lua_pushstring(L, error_string);
            return 2;
        }
    }
    lua_pushboolean(L, 1);
    return 1;
}

const luaL_Reg mixer_lib[] = {
    {"init", mixer__init},
    {"uninit", mixer__uninit},
    {"load_wav", mixer__load_wav},
    {"load_ogg", mixer__load_ogg},
    {"channel_fade_to", mixer__channel_fade_to},
    {"channel_stop", mixer__channel_stop},
    {nullptr, nullptr},
};

const luaL_Reg sound_effect_lib[] = {
    {"play", sound_effect__play},
    {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_mixer(lua_State* L)
{
    // The shutdown sentinel: stops the stream when the state closes. Made once per state: a
    // second opening must not orphan the first, whose collection would stop the output.
    lua_getfield(L, LUA_REGISTRYINDEX, uninitializer_key);
    const bool have_sentinel = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 1);
    if (!have_sentinel) {
        lua_newuserdata(L, 0);
        lua_newtable(L);
        lua_pushcfunction(L, mixer__uninit);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_setfield(L, LUA_REGISTRYINDEX, uninitializer_key);
    }

    luaL_newmetatable(L, sound_effect_type);
    const int metatable = lua_gettop(L);
    lua_pushvalue(L, metatable);
    lua_setfield(L, metatable, "__index");
    binding::register_with_metatable(L, metatable, sound_effect_lib);

    lua_newtable(L);
    binding::register_with_metatable(L, metatable, mixer_lib);
    return 1;
}
