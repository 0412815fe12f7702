// The gl and glu tables checked against the registries they come from: every constant name and
// value with the Khronos registry (gl.xml) and <GL/glu.h>, every function name with the
// registry's OpenGL 1.0 and 1.1 features, and every parameter's conversion with the registry's
// parameter type (gl) or the header's prototype (glu).
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "gl/gl_module.h"
#include "native_call.h"

namespace {

using glbind::As;

// --- what the bindings do, per parameter ------------------------------------------------------

// One word per conversion: the registry side below maps type names to the same words.
template <class T, As K> std::string conversion()
{
    // The kind is tested before the type because the type alone is ambiguous: GLboolean and
    // GLubyte are both unsigned char, so only As::boolean tells them apart. A type that matches no
    // branch ends up as "double".
    if constexpr (K == As::boolean)
        return "boolean";
    else if constexpr (K == As::input)
        return "pointer";
    else if constexpr (K == As::written)
        return "written pointer";
    else if constexpr (K == As::object)
        return "object";
    else if constexpr (K == As::code)
        return "callback";
    else if constexpr (std::is_same_v<T, unsigned int>)
        return "unsigned32";
    else if constexpr (std::is_same_v<T, int>)
        return "int32";
    else if constexpr (std::is_same_v<T, unsigned short>)
        return "unsigned16";
    else if constexpr (std::is_same_v<T, short>)
        return "int16";
    else if constexpr (std::is_same_v<T, unsigned char>)
        return "unsigned8";
    else if constexpr (std::is_same_v<T, signed char>)
        return "int8";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else
        return "double";
}

// Results carry no As kind, so the C type alone decides: unsigned char is read as a boolean here,
// where a parameter of that type may also be "unsigned8". Types not listed, such as a pointer to a
// GLU object, count as "object".
template <class R> std::string result_kind()
{
    if constexpr (std::is_void_v<R>)
        return "none";
    else if constexpr (std::is_same_v<R, unsigned char>)
        return "boolean";
    else if constexpr (std::is_same_v<R, unsigned int>)
        return "unsigned32";
    else if constexpr (std::is_same_v<R, int>)
        return "int32";
    else if constexpr (std::is_same_v<R, const unsigned char*>)
        return "text";
    else
        return "object";
}

struct Signature {
    std::string result;
    std::vector<std::string> params;
    bool operator==(const Signature&) const = default;
};

// GoogleTest prints a failed comparison through this operator, for example as "none (unsigned32,
// int32)".
std::ostream& operator<<(std::ostream& out, const Signature& s)
{
    out << s.result << " (";
    for (size_t i = 0; i < s.params.size(); ++i)
        out << (i ? ", " : "") << s.params[i];
    return out << ")";
}

template <class B, size_t... I> Signature signature_of(std::index_sequence<I...>)
{
    return {result_kind<typename B::result>(), {conversion<typename B::template param<I>, B::template kind<I>>()...}};
}

template <class B> Signature signature_of()
{
    return signature_of<B>(std::make_index_sequence<B::arity>{});
}

// The .inc lists expand to map entries through these two macros, so they must be defined before
// the includes below and undefined after the second. The variadic form passes on any number of
// kinds, commas included, for functions whose parameter types do not settle the conversion.
#define GLBIND_FUNCTION(name) {#name, signature_of<glbind::binding<&name>>()},
#define GLBIND_FUNCTION_AS(name, ...) {#name, signature_of<glbind::binding<&name, glbind::kinds<__VA_ARGS__>>>()},
const std::map<std::string, Signature> gl_bound = {
#include "gl_functions.inc"
};
const std::map<std::string, Signature> glu_bound = {
#include "glu_functions.inc"
};
#undef GLBIND_FUNCTION
#undef GLBIND_FUNCTION_AS

// The number fields of a module's table, by name.
std::map<std::string, double> module_constants(lua_CFunction open)
{
    std::map<std::string, double> constants;
    // Each call opens the module in a fresh state, so nothing set by one check reaches another.
    // The names are copied into std::string, which lets them outlive lua_close.
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, open);
    lua_call(L, 0, 1);
    // A nil key starts the traversal. lua_next then replaces the key on top with the next key and
    // its value, which leaves the table at -2 before each call.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -1) == LUA_TNUMBER)
            constants[lua_tostring(L, -2)] = lua_tonumber(L, -1);
        // Only the value is popped; the key must stay for the next lua_next. The names are read
        // with lua_tostring, which converts a number key in place and would upset the traversal,
        // so the fields counted here need string keys.
        lua_pop(L, 1);
    }
    lua_close(L);
    return constants;
}

std::set<std::string> module_function_names(lua_CFunction open)
{
    std::set<std::string> names;
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, open);
    lua_call(L, 0, 1);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -1) == LUA_TFUNCTION)
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_close(L);
    return names;
}

// --- the registry and the header, read as text ------------------------------------------------

std::string read_file(const char* path)
{
    std::ifstream in(path);
    // ASSERT macros return without a value and cannot be used in a function that returns a string.
    // EXPECT records the failure and the function goes on to return whatever was read.
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string attribute(const std::string& tag, const std::string& name)
{
    // The leading space keeps a longer attribute name with the same ending from matching. In <enum
    // value="0x0BF1" the key for value is found at 5, its 8 characters move the position to 13,
    // and the text up to the quote at 19 is the value. A missing attribute and an empty one both
    // give "".
    std::string key = " " + name + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return tag.substr(at, tag.find('"', at) - at);
}

// Text with its markup removed.
std::string strip_tags(const std::string& xml)
{
    // For example, "const <ptype>GLfloat</ptype> *" becomes "const GLfloat *". The spaces outside
    // the tags are kept, and they separate the words for conversion_of_declared.
    std::string text;
    bool in_tag = false;
    for (char c : xml) {
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        else if (!in_tag)
            text += c;
    }
    return text;
}

// What a C declaration's type ("const GLfloat *", "GLenum", "void **") is converted as.
std::string conversion_of_declared(const std::string& declared)
{
    bool pointer = declared.find('*') != std::string::npos;
    // Callbacks and GLU objects are recognised before the general pointer rule. _GLUfuncptr hides
    // its pointer behind a typedef and has no star to find, and "GLUquadric*" would otherwise
    // count as a written pointer.
    if (declared.find("_GLUfuncptr") != std::string::npos)
        return "callback";
    if (declared.find("GLUquadric") != std::string::npos || declared.find("GLUtesselator") != std::string::npos ||
        declared.find("GLUnurbs") != std::string::npos)
        return "object";
    // Constness picks the direction: "const GLfloat *" is input the call reads, "GLfloat *" is
    // memory it may write.
    if (pointer)
        return declared.find("const") != std::string::npos ? "pointer" : "written pointer";
    static const std::pair<const char*, const char*> by_type[] = {
        {"GLenum", "unsigned32"}, {"GLuint", "unsigned32"}, {"GLbitfield", "unsigned32"}, {"GLint", "int32"},
        {"GLsizei", "int32"}, {"GLushort", "unsigned16"}, {"GLshort", "int16"}, {"GLubyte", "unsigned8"},
        {"GLbyte", "int8"}, {"GLfloat", "float"}, {"GLclampf", "float"}, {"GLdouble", "double"},
        {"GLclampd", "double"}, {"GLboolean", "boolean"}, {"void", "none"},
    };
    // Whole words are compared, so a type name that merely begins like a listed one does not
    // match, and words missing from the table are passed over.
    std::istringstream words(declared);
    std::string word;
    while (words >> word)
        for (auto [type, conversion] : by_type)
            if (word == type)
                return conversion;
    // No binding produces this text, so an unlisted type fails the comparison and the message
    // shows the declaration.
    return "unknown type: " + declared;
}

// Text and objects must be caught before the parameter rules, which would call "const GLubyte *" a
// pointer. The search is case-sensitive, so "GLU" does not match GLuint or GLubyte.
std::string result_of_declared(const std::string& declared)
{
    if (declared.find("GLubyte") != std::string::npos && declared.find('*') != std::string::npos)
        return "text";
    if (declared.find("GLU") != std::string::npos && declared.find('*') != std::string::npos)
        return "object";
    return conversion_of_declared(declared);
}

struct Registry {
    std::map<std::string, std::string> enum_values; // name -> value text, e.g. "0x0BF1"
    std::set<std::string> enums;                    // required by OpenGL 1.0 and 1.1
    std::set<std::string> commands;                 // required by OpenGL 1.0 and 1.1
    std::map<std::string, Signature> signatures;    // of those commands
};

Registry read_registry()
{
    Registry r;
    const std::string xml = read_file(GL_XML_PATH);
    for (size_t at = xml.find("<enum "); at != std::string::npos; at = xml.find("<enum ", at + 1)) {
        std::string tag = xml.substr(at, xml.find('>', at) - at);
        std::string api = attribute(tag, "api");
        // Enum tags inside a feature only refer to a name and have no value, so they are skipped,
        // as are definitions for another API. emplace keeps the first value if a name comes twice.
        if (!attribute(tag, "value").empty() && (api.empty() || api == "gl"))
            r.enum_values.emplace(attribute(tag, "name"), attribute(tag, "value"));
    }
    for (const char* feature : {"<feature api=\"gl\" name=\"GL_VERSION_1_0\"", "<feature api=\"gl\" name=\"GL_VERSION_1_1\""}) {
        size_t begin = xml.find(feature);
        EXPECT_NE(std::string::npos, begin) << feature;
        std::string body = xml.substr(begin, xml.find("</feature>", begin) - begin);
        // The names below are only ever added, which gives the right set just as long as neither
        // feature removes any.
        EXPECT_EQ(std::string::npos, body.find("<remove")) << feature;
        for (size_t at = body.find("<enum "); at != std::string::npos; at = body.find("<enum ", at + 1))
            r.enums.insert(attribute(body.substr(at, body.find('>', at) - at), "name"));
        for (size_t at = body.find("<command "); at != std::string::npos; at = body.find("<command ", at + 1))
            r.commands.insert(attribute(body.substr(at, body.find('>', at) - at), "name"));
    }
    // A definition opens with "<command>", while the references in features have a space and
    // attributes after the word. This pass must come after the features are read, because
    // r.commands decides which definitions are kept.
    for (size_t at = xml.find("<command>"); at != std::string::npos; at = xml.find("<command>", at + 1)) {
        std::string command = xml.substr(at, xml.find("</command>", at) - at);
        // The first <name> belongs to the prototype, which precedes the parameters; 6 is the
        // length of that tag.
        size_t name_at = command.find("<name>") + 6;
        std::string name = command.substr(name_at, command.find("</name>", name_at) - name_at);
        if (!r.commands.count(name))
            continue;
        Signature s;
        std::string proto = command.substr(0, command.find("</proto>"));
        s.result = result_of_declared(strip_tags(proto.substr(0, proto.find("<name>"))));
        for (size_t p = command.find("<param"); p != std::string::npos; p = command.find("<param", p + 1)) {
            // Takes what lies between the end of the opening tag and </param>. The next line cuts
            // it at <name>, so that a parameter's name is never looked up as a type.
            std::string param = command.substr(command.find('>', p) + 1, command.find("</param>", p) - command.find('>', p) - 1);
            s.params.push_back(conversion_of_declared(strip_tags(param.substr(0, param.find("<name>")))));
        }
        r.signatures[name] = s;
    }
    return r;
}

// The constants and prototypes of <GL/glu.h>.
struct GluHeader {
    std::map<std::string, long> constants;
    std::map<std::string, Signature> signatures;
};

GluHeader read_glu_header()
{
    GluHeader h;
    std::istringstream lines(read_file(GLU_H_PATH));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, name, value;
        words >> first >> name >> value;
        // Defines without a value, such as include guards, are left out. Base 0 lets strtol read
        // both decimal and hexadecimal text.
        if (first == "#define" && name.rfind("GLU_", 0) == 0 && !value.empty())
            h.constants[name] = std::strtol(value.c_str(), nullptr, 0);
        size_t entry = line.find("GLAPIENTRY glu");
        // A prototype is expected to fit on one line. "GLAPI void GLAPIENTRY gluBeginCurve
        // (GLUnurbs* nurb);" gives the result "void " after the 6 characters of "GLAPI ", and the
        // name starts 11 characters into the match, past "GLAPIENTRY ".
        if (line.rfind("GLAPI ", 0) == 0 && entry != std::string::npos) {
            Signature s;
            s.result = result_of_declared(line.substr(6, entry - 6));
            size_t open = line.find('('), close = line.rfind(')');
            std::string fn = line.substr(entry + 11, open - entry - 11);
            fn.erase(fn.find_last_not_of(' ') + 1);
            std::istringstream params(line.substr(open + 1, close - open - 1));
            std::string param;
            while (std::getline(params, param, ','))
                if (param != "void") {
                    // Trailing spaces go first; otherwise the cut for the name would stop at them
                    // and leave the name in place. "GLfloat *knots" then becomes "GLfloat *".
                    param.erase(param.find_last_not_of(" ") + 1);
                    param.erase(param.find_last_of(" *") + 1); // the parameter's name
                    s.params.push_back(conversion_of_declared(param));
                }
            h.signatures[fn] = s;
        }
    }
    return h;
}

// --- the checks -------------------------------------------------------------------------------

TEST(GlRegistry, ConstantsAreTheOpenGL11EnumerantsWithTheirValues)
{
    const Registry r = read_registry();
    // The fixed counts guard the parser as well as the bindings: a search that silently found too
    // little would fail here. The 528 registry names and the two extra ones below make the 530
    // expected of the module.
    ASSERT_EQ(528u, r.enums.size());
    // Names the registry does not list as enumerants: the version marker, and the header's
    // second spelling of GL_CLIENT_ALL_ATTRIB_BITS.
    const std::map<std::string, double> not_in_registry = {{"GL_VERSION_1_1", 1}, {"GL_ALL_CLIENT_ATTRIB_BITS", -1}};
    // Values fixed by OpenGL 1.1 that today's registry (and header) changed: the 20 attribute groups.
    const std::map<std::string, double> fixed_values = {{"GL_ALL_ATTRIB_BITS", 0x000FFFFF}};

    const auto constants = module_constants(luaopen_gl);
    EXPECT_EQ(530u, constants.size());
    std::set<std::string> expected_names = r.enums;
    for (const auto& [name, value] : not_in_registry)
        expected_names.insert(name);
    std::set<std::string> names;
    for (const auto& [name, value] : constants)
        names.insert(name);
    EXPECT_EQ(expected_names, names);

    for (const auto& [name, value] : constants) {
        double expected;
        // The exceptions are looked up before the registry, because GL_ALL_ATTRIB_BITS is also
        // listed there, with a different value.
        if (not_in_registry.count(name))
            expected = not_in_registry.at(name);
        else if (fixed_values.count(name))
            expected = fixed_values.at(name);
        else {
            ASSERT_TRUE(r.enum_values.count(name)) << name;
            // The module's values are signed 32-bit numbers, so 0xFFFFFFFF is expected as -1.
            // strtoul reads the full unsigned range before the cast.
            expected = static_cast<int32_t>(std::strtoul(r.enum_values.at(name).c_str(), nullptr, 0));
        }
        EXPECT_EQ(expected, value) << name;
    }
    EXPECT_EQ(constants.at("GL_CLIENT_ALL_ATTRIB_BITS"), constants.at("GL_ALL_CLIENT_ATTRIB_BITS"));
}

TEST(GlRegistry, FunctionsAreTheOpenGL11CommandsWithTheirParameters)
{
    const Registry r = read_registry();
    EXPECT_EQ(336u, r.commands.size());
    EXPECT_EQ(r.commands, module_function_names(luaopen_gl));
    // The set comparison above covers the names in the Lua table; this loop covers the
    // conversions, taken from the binding list at compile time. The ASSERT stops the test before
    // at() could throw on a missing name.
    for (const auto& [name, expected] : r.signatures) {
        ASSERT_TRUE(gl_bound.count(name)) << name;
        EXPECT_EQ(expected, gl_bound.at(name)) << name;
    }
}

TEST(GluHeader, ConstantsAreTheHeaderValues)
{
    const GluHeader h = read_glu_header();
    const auto constants = module_constants(luaopen_glu);
    // The loop runs from the module to the header, so a header constant absent from the module is
    // not reported by name; a change in their number shows up in this count.
    EXPECT_EQ(154u, constants.size());
    for (const auto& [name, value] : constants) {
        ASSERT_TRUE(h.constants.count(name)) << name;
        EXPECT_EQ(h.constants.at(name), value) << name;
    }
}

TEST(GluHeader, FunctionsFollowTheHeaderPrototypes)
{
    const GluHeader h = read_glu_header();
    EXPECT_EQ(51u, module_function_names(luaopen_glu).size());
    // GLU declares these read-only pointers without const; they take checkpointer.
    const std::map<std::string, std::vector<size_t>> read_only = {
        {"gluNurbsCurve", {2, 4}}, {"gluNurbsSurface", {2, 4, 7}}, {"gluPwlCurve", {2}},
        {"gluPickMatrix", {4}}, {"gluTessVertex", {1, 2}}, {"gluTessBeginPolygon", {1}},
    };
    for (const auto& name : module_function_names(luaopen_glu)) {
        ASSERT_TRUE(h.signatures.count(name)) << name;
        // A copy, because the read-only exceptions are written into it before the comparison.
        Signature expected = h.signatures.at(name);
        if (read_only.count(name))
            for (size_t i : read_only.at(name)) {
                // Positions count from 0, so 4 in gluPickMatrix is its fifth parameter, the
                // viewport. Checking the header's own word first makes an exception fail once it
                // points at the wrong parameter or is no longer needed.
                EXPECT_EQ("written pointer", expected.params.at(i)) << name << " " << i;
                expected.params.at(i) = "pointer";
            }
        EXPECT_EQ(expected, glu_bound.at(name)) << name;
    }
}

} // namespace
