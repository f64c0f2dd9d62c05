// The os library of scripts: clock, date, difftime and time, nothing that touches the system.
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/script/luau/api_internal.h"

namespace orvane::luau::detail {
namespace {

constexpr char kConversions[] = "aAbBcdHIjmMpSUwWxXyYzZ%";

int clock(lua_State* L) {
    lua_pushnumber(L, lua_clock());
    return 1;
}

void setField(lua_State* L, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

int getField(lua_State* L, const char* key, int def) {
    {
        // The table's __index is script code called from C: it counts towards the bound.
        CDepthGuard guard(L);
        lua_getfield(L, -1, key);
    }
    int isnum = 0;
    double d = lua_tonumberx(L, -1, &isnum);
    lua_pop(L, 1);
    if (!isnum) {
        if (def < 0) luauL_error(L, "field '%s' missing in date table", key);
        return def;
    }
    if (!(d >= -1e9 && d <= 1e9)) luauL_error(L, "field '%s' is out of bounds", key);
    return int(d);
}

int date(lua_State* L) {
    const char* s = luauL_optstring(L, 1, "%c");
    double t = lua_isnoneornil(L, 2) ? double(std::time(nullptr)) : luauL_checknumber(L, 2);
    if (!(t >= -67768040609740800.0 && t <= 67768036191676799.0)) {
        lua_pushnil(L);
        return 1;
    }
    time_t when = time_t(t);
    std::tm stm{};
    bool ok;
    if (*s == '!') {
        ok = gmtime_r(&when, &stm) != nullptr;
        s++;
    } else {
        // Local time exists only from the epoch on, as in the language's own os.date.
        ok = when >= 0 && localtime_r(&when, &stm) != nullptr;
    }
    if (!ok) {
        lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(s, "*t") == 0) {
        lua_createtable(L, 0, 9);
        setField(L, "sec", stm.tm_sec);
        setField(L, "min", stm.tm_min);
        setField(L, "hour", stm.tm_hour);
        setField(L, "day", stm.tm_mday);
        setField(L, "month", stm.tm_mon + 1);
        setField(L, "year", stm.tm_year + 1900);
        setField(L, "wday", stm.tm_wday + 1);
        setField(L, "yday", stm.tm_yday + 1);
        lua_pushboolean(L, stm.tm_isdst);
        lua_setfield(L, -2, "isdst");
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; *s; s++) {
        if (*s != '%') {
            luaL_addchar(&b, *s);
            continue;
        }
        s++;
        if (*s == '\0' || !std::strchr(kConversions, *s)) {
            luauL_error(L, "invalid conversion specifier '%%%c'", *s == '\0' ? ' ' : *s);
        }
        char spec[3] = {'%', *s, '\0'};
        char out[256];
        size_t n = std::strftime(out, sizeof out, spec, &stm);
        luaL_addlstring(&b, out, n);
    }
    luaL_pushresult(&b);
    return 1;
}

int time(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushnumber(L, double(std::time(nullptr)));
        return 1;
    }
    luauL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    std::tm ts{};
    ts.tm_sec = getField(L, "sec", 0);
    ts.tm_min = getField(L, "min", 0);
    ts.tm_hour = getField(L, "hour", 12);
    ts.tm_mday = getField(L, "day", -1);
    ts.tm_mon = getField(L, "month", -1) - 1;
    ts.tm_year = getField(L, "year", -1) - 1900;
    // Date tables are read as universal time, as os.date("!*t") writes them.
    // Times before the epoch have no value, as in the language's own os.time.
    time_t t = timegm(&ts);
    if (t < 0) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, double(t));
    }
    return 1;
}

int difftime(lua_State* L) {
    lua_pushnumber(L, luauL_checknumber(L, 1) - luauL_optnumber(L, 2, 0));
    return 1;
}

}  // namespace

void openOs(lua_State* L) {
    static const Function functions[] = {
        {"clock", clock}, {"date", date}, {"difftime", difftime}, {"time", time}, {nullptr, nullptr},
    };
    lua_newtable(L);
    setFunctions(L, functions);
    lua_setfield(L, LUA_GLOBALSINDEX, "os");
}

}  // namespace orvane::luau::detail
