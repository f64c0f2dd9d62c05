-- A large module loaded once and barely run (a few hundred small functions, methods and types,
-- most never called): start-up and compiling dominate, as when a game loads its scripts.
local M = {}
local total = 0
function M.f0(a: number, b: number): number
    local t = {x = a, y = b, name = "item0"}
    for k = 1, 2 do
        t.x = t.x + k * 1
        if t.x > 1000 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g1(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "1")
    end
    return table.concat(parts, ",")
end

type R2 = { id: number, tag: string }
M.C2 = {}
M.C2.__index = M.C2
function M.C2.new(id: number): R2
    return setmetatable({ id = id, tag = "c2" }, M.C2) :: any
end
function M.C2:describe(): string return self.tag .. tostring(self.id) end

function M.f3(a: number, b: number): number
    local t = {x = a, y = b, name = "item3"}
    for k = 1, 5 do
        t.x = t.x + k * 4
        if t.x > 1003 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g4(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "4")
    end
    return table.concat(parts, ",")
end

type R5 = { id: number, tag: string }
M.C5 = {}
M.C5.__index = M.C5
function M.C5.new(id: number): R5
    return setmetatable({ id = id, tag = "c5" }, M.C5) :: any
end
function M.C5:describe(): string return self.tag .. tostring(self.id) end

function M.f6(a: number, b: number): number
    local t = {x = a, y = b, name = "item6"}
    for k = 1, 8 do
        t.x = t.x + k * 7
        if t.x > 1006 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g7(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "7")
    end
    return table.concat(parts, ",")
end

type R8 = { id: number, tag: string }
M.C8 = {}
M.C8.__index = M.C8
function M.C8.new(id: number): R8
    return setmetatable({ id = id, tag = "c8" }, M.C8) :: any
end
function M.C8:describe(): string return self.tag .. tostring(self.id) end

function M.f9(a: number, b: number): number
    local t = {x = a, y = b, name = "item9"}
    for k = 1, 4 do
        t.x = t.x + k * 10
        if t.x > 1009 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g10(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "10")
    end
    return table.concat(parts, ",")
end

type R11 = { id: number, tag: string }
M.C11 = {}
M.C11.__index = M.C11
function M.C11.new(id: number): R11
    return setmetatable({ id = id, tag = "c11" }, M.C11) :: any
end
function M.C11:describe(): string return self.tag .. tostring(self.id) end

function M.f12(a: number, b: number): number
    local t = {x = a, y = b, name = "item12"}
    for k = 1, 7 do
        t.x = t.x + k * 13
        if t.x > 1012 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g13(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "13")
    end
    return table.concat(parts, ",")
end

type R14 = { id: number, tag: string }
M.C14 = {}
M.C14.__index = M.C14
function M.C14.new(id: number): R14
    return setmetatable({ id = id, tag = "c14" }, M.C14) :: any
end
function M.C14:describe(): string return self.tag .. tostring(self.id) end

function M.f15(a: number, b: number): number
    local t = {x = a, y = b, name = "item15"}
    for k = 1, 3 do
        t.x = t.x + k * 3
        if t.x > 1015 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g16(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "16")
    end
    return table.concat(parts, ",")
end

type R17 = { id: number, tag: string }
M.C17 = {}
M.C17.__index = M.C17
function M.C17.new(id: number): R17
    return setmetatable({ id = id, tag = "c17" }, M.C17) :: any
end
function M.C17:describe(): string return self.tag .. tostring(self.id) end

function M.f18(a: number, b: number): number
    local t = {x = a, y = b, name = "item18"}
    for k = 1, 6 do
        t.x = t.x + k * 6
        if t.x > 1018 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g19(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "19")
    end
    return table.concat(parts, ",")
end

type R20 = { id: number, tag: string }
M.C20 = {}
M.C20.__index = M.C20
function M.C20.new(id: number): R20
    return setmetatable({ id = id, tag = "c20" }, M.C20) :: any
end
function M.C20:describe(): string return self.tag .. tostring(self.id) end

function M.f21(a: number, b: number): number
    local t = {x = a, y = b, name = "item21"}
    for k = 1, 2 do
        t.x = t.x + k * 9
        if t.x > 1021 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g22(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "22")
    end
    return table.concat(parts, ",")
end

type R23 = { id: number, tag: string }
M.C23 = {}
M.C23.__index = M.C23
function M.C23.new(id: number): R23
    return setmetatable({ id = id, tag = "c23" }, M.C23) :: any
end
function M.C23:describe(): string return self.tag .. tostring(self.id) end

function M.f24(a: number, b: number): number
    local t = {x = a, y = b, name = "item24"}
    for k = 1, 5 do
        t.x = t.x + k * 12
        if t.x > 1024 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g25(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "25")
    end
    return table.concat(parts, ",")
end

type R26 = { id: number, tag: string }
M.C26 = {}
M.C26.__index = M.C26
function M.C26.new(id: number): R26
    return setmetatable({ id = id, tag = "c26" }, M.C26) :: any
end
function M.C26:describe(): string return self.tag .. tostring(self.id) end

function M.f27(a: number, b: number): number
    local t = {x = a, y = b, name = "item27"}
    for k = 1, 8 do
        t.x = t.x + k * 2
        if t.x > 1027 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g28(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "28")
    end
    return table.concat(parts, ",")
end

type R29 = { id: number, tag: string }
M.C29 = {}
M.C29.__index = M.C29
function M.C29.new(id: number): R29
    return setmetatable({ id = id, tag = "c29" }, M.C29) :: any
end
function M.C29:describe(): string return self.tag .. tostring(self.id) end

function M.f30(a: number, b: number): number
    local t = {x = a, y = b, name = "item30"}
    for k = 1, 4 do
        t.x = t.x + k * 5
        if t.x > 1030 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g31(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "31")
    end
    return table.concat(parts, ",")
end

type R32 = { id: number, tag: string }
M.C32 = {}
M.C32.__index = M.C32
function M.C32.new(id: number): R32
    return setmetatable({ id = id, tag = "c32" }, M.C32) :: any
end
function M.C32:describe(): string return self.tag .. tostring(self.id) end

function M.f33(a: number, b: number): number
    local t = {x = a, y = b, name = "item33"}
    for k = 1, 7 do
        t.x = t.x + k * 8
        if t.x > 1033 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g34(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "34")
    end
    return table.concat(parts, ",")
end

type R35 = { id: number, tag: string }
M.C35 = {}
M.C35.__index = M.C35
function M.C35.new(id: number): R35
    return setmetatable({ id = id, tag = "c35" }, M.C35) :: any
end
function M.C35:describe(): string return self.tag .. tostring(self.id) end

function M.f36(a: number, b: number): number
    local t = {x = a, y = b, name = "item36"}
    for k = 1, 3 do
        t.x = t.x + k * 11
        if t.x > 1036 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g37(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "37")
    end
    return table.concat(parts, ",")
end

type R38 = { id: number, tag: string }
M.C38 = {}
M.C38.__index = M.C38
function M.C38.new(id: number): R38
    return setmetatable({ id = id, tag = "c38" }, M.C38) :: any
end
function M.C38:describe(): string return self.tag .. tostring(self.id) end

function M.f39(a: number, b: number): number
    local t = {x = a, y = b, name = "item39"}
    for k = 1, 6 do
        t.x = t.x + k * 1
        if t.x > 1039 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g40(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "40")
    end
    return table.concat(parts, ",")
end

type R41 = { id: number, tag: string }
M.C41 = {}
M.C41.__index = M.C41
function M.C41.new(id: number): R41
    return setmetatable({ id = id, tag = "c41" }, M.C41) :: any
end
function M.C41:describe(): string return self.tag .. tostring(self.id) end

function M.f42(a: number, b: number): number
    local t = {x = a, y = b, name = "item42"}
    for k = 1, 2 do
        t.x = t.x + k * 4
        if t.x > 1042 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g43(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "43")
    end
    return table.concat(parts, ",")
end

type R44 = { id: number, tag: string }
M.C44 = {}
M.C44.__index = M.C44
function M.C44.new(id: number): R44
    return setmetatable({ id = id, tag = "c44" }, M.C44) :: any
end
function M.C44:describe(): string return self.tag .. tostring(self.id) end

function M.f45(a: number, b: number): number
    local t = {x = a, y = b, name = "item45"}
    for k = 1, 5 do
        t.x = t.x + k * 7
        if t.x > 1045 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g46(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "46")
    end
    return table.concat(parts, ",")
end

type R47 = { id: number, tag: string }
M.C47 = {}
M.C47.__index = M.C47
function M.C47.new(id: number): R47
    return setmetatable({ id = id, tag = "c47" }, M.C47) :: any
end
function M.C47:describe(): string return self.tag .. tostring(self.id) end

function M.f48(a: number, b: number): number
    local t = {x = a, y = b, name = "item48"}
    for k = 1, 8 do
        t.x = t.x + k * 10
        if t.x > 1048 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g49(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "49")
    end
    return table.concat(parts, ",")
end

type R50 = { id: number, tag: string }
M.C50 = {}
M.C50.__index = M.C50
function M.C50.new(id: number): R50
    return setmetatable({ id = id, tag = "c50" }, M.C50) :: any
end
function M.C50:describe(): string return self.tag .. tostring(self.id) end

function M.f51(a: number, b: number): number
    local t = {x = a, y = b, name = "item51"}
    for k = 1, 4 do
        t.x = t.x + k * 13
        if t.x > 1051 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g52(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "52")
    end
    return table.concat(parts, ",")
end

type R53 = { id: number, tag: string }
M.C53 = {}
M.C53.__index = M.C53
function M.C53.new(id: number): R53
    return setmetatable({ id = id, tag = "c53" }, M.C53) :: any
end
function M.C53:describe(): string return self.tag .. tostring(self.id) end

function M.f54(a: number, b: number): number
    local t = {x = a, y = b, name = "item54"}
    for k = 1, 7 do
        t.x = t.x + k * 3
        if t.x > 1054 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g55(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "55")
    end
    return table.concat(parts, ",")
end

type R56 = { id: number, tag: string }
M.C56 = {}
M.C56.__index = M.C56
function M.C56.new(id: number): R56
    return setmetatable({ id = id, tag = "c56" }, M.C56) :: any
end
function M.C56:describe(): string return self.tag .. tostring(self.id) end

function M.f57(a: number, b: number): number
    local t = {x = a, y = b, name = "item57"}
    for k = 1, 3 do
        t.x = t.x + k * 6
        if t.x > 1057 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g58(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "58")
    end
    return table.concat(parts, ",")
end

type R59 = { id: number, tag: string }
M.C59 = {}
M.C59.__index = M.C59
function M.C59.new(id: number): R59
    return setmetatable({ id = id, tag = "c59" }, M.C59) :: any
end
function M.C59:describe(): string return self.tag .. tostring(self.id) end

function M.f60(a: number, b: number): number
    local t = {x = a, y = b, name = "item60"}
    for k = 1, 6 do
        t.x = t.x + k * 9
        if t.x > 1060 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g61(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "61")
    end
    return table.concat(parts, ",")
end

type R62 = { id: number, tag: string }
M.C62 = {}
M.C62.__index = M.C62
function M.C62.new(id: number): R62
    return setmetatable({ id = id, tag = "c62" }, M.C62) :: any
end
function M.C62:describe(): string return self.tag .. tostring(self.id) end

function M.f63(a: number, b: number): number
    local t = {x = a, y = b, name = "item63"}
    for k = 1, 2 do
        t.x = t.x + k * 12
        if t.x > 1063 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g64(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "64")
    end
    return table.concat(parts, ",")
end

type R65 = { id: number, tag: string }
M.C65 = {}
M.C65.__index = M.C65
function M.C65.new(id: number): R65
    return setmetatable({ id = id, tag = "c65" }, M.C65) :: any
end
function M.C65:describe(): string return self.tag .. tostring(self.id) end

function M.f66(a: number, b: number): number
    local t = {x = a, y = b, name = "item66"}
    for k = 1, 5 do
        t.x = t.x + k * 2
        if t.x > 1066 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g67(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "67")
    end
    return table.concat(parts, ",")
end

type R68 = { id: number, tag: string }
M.C68 = {}
M.C68.__index = M.C68
function M.C68.new(id: number): R68
    return setmetatable({ id = id, tag = "c68" }, M.C68) :: any
end
function M.C68:describe(): string return self.tag .. tostring(self.id) end

function M.f69(a: number, b: number): number
    local t = {x = a, y = b, name = "item69"}
    for k = 1, 8 do
        t.x = t.x + k * 5
        if t.x > 1069 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g70(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "70")
    end
    return table.concat(parts, ",")
end

type R71 = { id: number, tag: string }
M.C71 = {}
M.C71.__index = M.C71
function M.C71.new(id: number): R71
    return setmetatable({ id = id, tag = "c71" }, M.C71) :: any
end
function M.C71:describe(): string return self.tag .. tostring(self.id) end

function M.f72(a: number, b: number): number
    local t = {x = a, y = b, name = "item72"}
    for k = 1, 4 do
        t.x = t.x + k * 8
        if t.x > 1072 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g73(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "73")
    end
    return table.concat(parts, ",")
end

type R74 = { id: number, tag: string }
M.C74 = {}
M.C74.__index = M.C74
function M.C74.new(id: number): R74
    return setmetatable({ id = id, tag = "c74" }, M.C74) :: any
end
function M.C74:describe(): string return self.tag .. tostring(self.id) end

function M.f75(a: number, b: number): number
    local t = {x = a, y = b, name = "item75"}
    for k = 1, 7 do
        t.x = t.x + k * 11
        if t.x > 1075 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g76(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "76")
    end
    return table.concat(parts, ",")
end

type R77 = { id: number, tag: string }
M.C77 = {}
M.C77.__index = M.C77
function M.C77.new(id: number): R77
    return setmetatable({ id = id, tag = "c77" }, M.C77) :: any
end
function M.C77:describe(): string return self.tag .. tostring(self.id) end

function M.f78(a: number, b: number): number
    local t = {x = a, y = b, name = "item78"}
    for k = 1, 3 do
        t.x = t.x + k * 1
        if t.x > 1078 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g79(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "79")
    end
    return table.concat(parts, ",")
end

type R80 = { id: number, tag: string }
M.C80 = {}
M.C80.__index = M.C80
function M.C80.new(id: number): R80
    return setmetatable({ id = id, tag = "c80" }, M.C80) :: any
end
function M.C80:describe(): string return self.tag .. tostring(self.id) end

function M.f81(a: number, b: number): number
    local t = {x = a, y = b, name = "item81"}
    for k = 1, 6 do
        t.x = t.x + k * 4
        if t.x > 1081 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g82(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "82")
    end
    return table.concat(parts, ",")
end

type R83 = { id: number, tag: string }
M.C83 = {}
M.C83.__index = M.C83
function M.C83.new(id: number): R83
    return setmetatable({ id = id, tag = "c83" }, M.C83) :: any
end
function M.C83:describe(): string return self.tag .. tostring(self.id) end

function M.f84(a: number, b: number): number
    local t = {x = a, y = b, name = "item84"}
    for k = 1, 2 do
        t.x = t.x + k * 7
        if t.x > 1084 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g85(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "85")
    end
    return table.concat(parts, ",")
end

type R86 = { id: number, tag: string }
M.C86 = {}
M.C86.__index = M.C86
function M.C86.new(id: number): R86
    return setmetatable({ id = id, tag = "c86" }, M.C86) :: any
end
function M.C86:describe(): string return self.tag .. tostring(self.id) end

function M.f87(a: number, b: number): number
    local t = {x = a, y = b, name = "item87"}
    for k = 1, 5 do
        t.x = t.x + k * 10
        if t.x > 1087 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g88(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "88")
    end
    return table.concat(parts, ",")
end

type R89 = { id: number, tag: string }
M.C89 = {}
M.C89.__index = M.C89
function M.C89.new(id: number): R89
    return setmetatable({ id = id, tag = "c89" }, M.C89) :: any
end
function M.C89:describe(): string return self.tag .. tostring(self.id) end

function M.f90(a: number, b: number): number
    local t = {x = a, y = b, name = "item90"}
    for k = 1, 8 do
        t.x = t.x + k * 13
        if t.x > 1090 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g91(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "91")
    end
    return table.concat(parts, ",")
end

type R92 = { id: number, tag: string }
M.C92 = {}
M.C92.__index = M.C92
function M.C92.new(id: number): R92
    return setmetatable({ id = id, tag = "c92" }, M.C92) :: any
end
function M.C92:describe(): string return self.tag .. tostring(self.id) end

function M.f93(a: number, b: number): number
    local t = {x = a, y = b, name = "item93"}
    for k = 1, 4 do
        t.x = t.x + k * 3
        if t.x > 1093 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g94(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "94")
    end
    return table.concat(parts, ",")
end

type R95 = { id: number, tag: string }
M.C95 = {}
M.C95.__index = M.C95
function M.C95.new(id: number): R95
    return setmetatable({ id = id, tag = "c95" }, M.C95) :: any
end
function M.C95:describe(): string return self.tag .. tostring(self.id) end

function M.f96(a: number, b: number): number
    local t = {x = a, y = b, name = "item96"}
    for k = 1, 7 do
        t.x = t.x + k * 6
        if t.x > 1096 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g97(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "97")
    end
    return table.concat(parts, ",")
end

type R98 = { id: number, tag: string }
M.C98 = {}
M.C98.__index = M.C98
function M.C98.new(id: number): R98
    return setmetatable({ id = id, tag = "c98" }, M.C98) :: any
end
function M.C98:describe(): string return self.tag .. tostring(self.id) end

function M.f99(a: number, b: number): number
    local t = {x = a, y = b, name = "item99"}
    for k = 1, 3 do
        t.x = t.x + k * 9
        if t.x > 1099 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g100(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "100")
    end
    return table.concat(parts, ",")
end

type R101 = { id: number, tag: string }
M.C101 = {}
M.C101.__index = M.C101
function M.C101.new(id: number): R101
    return setmetatable({ id = id, tag = "c101" }, M.C101) :: any
end
function M.C101:describe(): string return self.tag .. tostring(self.id) end

function M.f102(a: number, b: number): number
    local t = {x = a, y = b, name = "item102"}
    for k = 1, 6 do
        t.x = t.x + k * 12
        if t.x > 1102 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g103(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "103")
    end
    return table.concat(parts, ",")
end

type R104 = { id: number, tag: string }
M.C104 = {}
M.C104.__index = M.C104
function M.C104.new(id: number): R104
    return setmetatable({ id = id, tag = "c104" }, M.C104) :: any
end
function M.C104:describe(): string return self.tag .. tostring(self.id) end

function M.f105(a: number, b: number): number
    local t = {x = a, y = b, name = "item105"}
    for k = 1, 2 do
        t.x = t.x + k * 2
        if t.x > 1105 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g106(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "106")
    end
    return table.concat(parts, ",")
end

type R107 = { id: number, tag: string }
M.C107 = {}
M.C107.__index = M.C107
function M.C107.new(id: number): R107
    return setmetatable({ id = id, tag = "c107" }, M.C107) :: any
end
function M.C107:describe(): string return self.tag .. tostring(self.id) end

function M.f108(a: number, b: number): number
    local t = {x = a, y = b, name = "item108"}
    for k = 1, 5 do
        t.x = t.x + k * 5
        if t.x > 1108 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g109(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "109")
    end
    return table.concat(parts, ",")
end

type R110 = { id: number, tag: string }
M.C110 = {}
M.C110.__index = M.C110
function M.C110.new(id: number): R110
    return setmetatable({ id = id, tag = "c110" }, M.C110) :: any
end
function M.C110:describe(): string return self.tag .. tostring(self.id) end

function M.f111(a: number, b: number): number
    local t = {x = a, y = b, name = "item111"}
    for k = 1, 8 do
        t.x = t.x + k * 8
        if t.x > 1111 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g112(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "112")
    end
    return table.concat(parts, ",")
end

type R113 = { id: number, tag: string }
M.C113 = {}
M.C113.__index = M.C113
function M.C113.new(id: number): R113
    return setmetatable({ id = id, tag = "c113" }, M.C113) :: any
end
function M.C113:describe(): string return self.tag .. tostring(self.id) end

function M.f114(a: number, b: number): number
    local t = {x = a, y = b, name = "item114"}
    for k = 1, 4 do
        t.x = t.x + k * 11
        if t.x > 1114 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g115(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "115")
    end
    return table.concat(parts, ",")
end

type R116 = { id: number, tag: string }
M.C116 = {}
M.C116.__index = M.C116
function M.C116.new(id: number): R116
    return setmetatable({ id = id, tag = "c116" }, M.C116) :: any
end
function M.C116:describe(): string return self.tag .. tostring(self.id) end

function M.f117(a: number, b: number): number
    local t = {x = a, y = b, name = "item117"}
    for k = 1, 7 do
        t.x = t.x + k * 1
        if t.x > 1117 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g118(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "118")
    end
    return table.concat(parts, ",")
end

type R119 = { id: number, tag: string }
M.C119 = {}
M.C119.__index = M.C119
function M.C119.new(id: number): R119
    return setmetatable({ id = id, tag = "c119" }, M.C119) :: any
end
function M.C119:describe(): string return self.tag .. tostring(self.id) end

function M.f120(a: number, b: number): number
    local t = {x = a, y = b, name = "item120"}
    for k = 1, 3 do
        t.x = t.x + k * 4
        if t.x > 1120 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g121(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "121")
    end
    return table.concat(parts, ",")
end

type R122 = { id: number, tag: string }
M.C122 = {}
M.C122.__index = M.C122
function M.C122.new(id: number): R122
    return setmetatable({ id = id, tag = "c122" }, M.C122) :: any
end
function M.C122:describe(): string return self.tag .. tostring(self.id) end

function M.f123(a: number, b: number): number
    local t = {x = a, y = b, name = "item123"}
    for k = 1, 6 do
        t.x = t.x + k * 7
        if t.x > 1123 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g124(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "124")
    end
    return table.concat(parts, ",")
end

type R125 = { id: number, tag: string }
M.C125 = {}
M.C125.__index = M.C125
function M.C125.new(id: number): R125
    return setmetatable({ id = id, tag = "c125" }, M.C125) :: any
end
function M.C125:describe(): string return self.tag .. tostring(self.id) end

function M.f126(a: number, b: number): number
    local t = {x = a, y = b, name = "item126"}
    for k = 1, 2 do
        t.x = t.x + k * 10
        if t.x > 1126 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g127(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "127")
    end
    return table.concat(parts, ",")
end

type R128 = { id: number, tag: string }
M.C128 = {}
M.C128.__index = M.C128
function M.C128.new(id: number): R128
    return setmetatable({ id = id, tag = "c128" }, M.C128) :: any
end
function M.C128:describe(): string return self.tag .. tostring(self.id) end

function M.f129(a: number, b: number): number
    local t = {x = a, y = b, name = "item129"}
    for k = 1, 5 do
        t.x = t.x + k * 13
        if t.x > 1129 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g130(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "130")
    end
    return table.concat(parts, ",")
end

type R131 = { id: number, tag: string }
M.C131 = {}
M.C131.__index = M.C131
function M.C131.new(id: number): R131
    return setmetatable({ id = id, tag = "c131" }, M.C131) :: any
end
function M.C131:describe(): string return self.tag .. tostring(self.id) end

function M.f132(a: number, b: number): number
    local t = {x = a, y = b, name = "item132"}
    for k = 1, 8 do
        t.x = t.x + k * 3
        if t.x > 1132 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g133(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "133")
    end
    return table.concat(parts, ",")
end

type R134 = { id: number, tag: string }
M.C134 = {}
M.C134.__index = M.C134
function M.C134.new(id: number): R134
    return setmetatable({ id = id, tag = "c134" }, M.C134) :: any
end
function M.C134:describe(): string return self.tag .. tostring(self.id) end

function M.f135(a: number, b: number): number
    local t = {x = a, y = b, name = "item135"}
    for k = 1, 4 do
        t.x = t.x + k * 6
        if t.x > 1135 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g136(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "136")
    end
    return table.concat(parts, ",")
end

type R137 = { id: number, tag: string }
M.C137 = {}
M.C137.__index = M.C137
function M.C137.new(id: number): R137
    return setmetatable({ id = id, tag = "c137" }, M.C137) :: any
end
function M.C137:describe(): string return self.tag .. tostring(self.id) end

function M.f138(a: number, b: number): number
    local t = {x = a, y = b, name = "item138"}
    for k = 1, 7 do
        t.x = t.x + k * 9
        if t.x > 1138 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g139(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "139")
    end
    return table.concat(parts, ",")
end

type R140 = { id: number, tag: string }
M.C140 = {}
M.C140.__index = M.C140
function M.C140.new(id: number): R140
    return setmetatable({ id = id, tag = "c140" }, M.C140) :: any
end
function M.C140:describe(): string return self.tag .. tostring(self.id) end

function M.f141(a: number, b: number): number
    local t = {x = a, y = b, name = "item141"}
    for k = 1, 3 do
        t.x = t.x + k * 12
        if t.x > 1141 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g142(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "142")
    end
    return table.concat(parts, ",")
end

type R143 = { id: number, tag: string }
M.C143 = {}
M.C143.__index = M.C143
function M.C143.new(id: number): R143
    return setmetatable({ id = id, tag = "c143" }, M.C143) :: any
end
function M.C143:describe(): string return self.tag .. tostring(self.id) end

function M.f144(a: number, b: number): number
    local t = {x = a, y = b, name = "item144"}
    for k = 1, 6 do
        t.x = t.x + k * 2
        if t.x > 1144 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g145(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "145")
    end
    return table.concat(parts, ",")
end

type R146 = { id: number, tag: string }
M.C146 = {}
M.C146.__index = M.C146
function M.C146.new(id: number): R146
    return setmetatable({ id = id, tag = "c146" }, M.C146) :: any
end
function M.C146:describe(): string return self.tag .. tostring(self.id) end

function M.f147(a: number, b: number): number
    local t = {x = a, y = b, name = "item147"}
    for k = 1, 2 do
        t.x = t.x + k * 5
        if t.x > 1147 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g148(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "148")
    end
    return table.concat(parts, ",")
end

type R149 = { id: number, tag: string }
M.C149 = {}
M.C149.__index = M.C149
function M.C149.new(id: number): R149
    return setmetatable({ id = id, tag = "c149" }, M.C149) :: any
end
function M.C149:describe(): string return self.tag .. tostring(self.id) end

function M.f150(a: number, b: number): number
    local t = {x = a, y = b, name = "item150"}
    for k = 1, 5 do
        t.x = t.x + k * 8
        if t.x > 1150 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g151(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "151")
    end
    return table.concat(parts, ",")
end

type R152 = { id: number, tag: string }
M.C152 = {}
M.C152.__index = M.C152
function M.C152.new(id: number): R152
    return setmetatable({ id = id, tag = "c152" }, M.C152) :: any
end
function M.C152:describe(): string return self.tag .. tostring(self.id) end

function M.f153(a: number, b: number): number
    local t = {x = a, y = b, name = "item153"}
    for k = 1, 8 do
        t.x = t.x + k * 11
        if t.x > 1153 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g154(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "154")
    end
    return table.concat(parts, ",")
end

type R155 = { id: number, tag: string }
M.C155 = {}
M.C155.__index = M.C155
function M.C155.new(id: number): R155
    return setmetatable({ id = id, tag = "c155" }, M.C155) :: any
end
function M.C155:describe(): string return self.tag .. tostring(self.id) end

function M.f156(a: number, b: number): number
    local t = {x = a, y = b, name = "item156"}
    for k = 1, 4 do
        t.x = t.x + k * 1
        if t.x > 1156 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g157(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "157")
    end
    return table.concat(parts, ",")
end

type R158 = { id: number, tag: string }
M.C158 = {}
M.C158.__index = M.C158
function M.C158.new(id: number): R158
    return setmetatable({ id = id, tag = "c158" }, M.C158) :: any
end
function M.C158:describe(): string return self.tag .. tostring(self.id) end

function M.f159(a: number, b: number): number
    local t = {x = a, y = b, name = "item159"}
    for k = 1, 7 do
        t.x = t.x + k * 4
        if t.x > 1159 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g160(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "160")
    end
    return table.concat(parts, ",")
end

type R161 = { id: number, tag: string }
M.C161 = {}
M.C161.__index = M.C161
function M.C161.new(id: number): R161
    return setmetatable({ id = id, tag = "c161" }, M.C161) :: any
end
function M.C161:describe(): string return self.tag .. tostring(self.id) end

function M.f162(a: number, b: number): number
    local t = {x = a, y = b, name = "item162"}
    for k = 1, 3 do
        t.x = t.x + k * 7
        if t.x > 1162 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g163(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "163")
    end
    return table.concat(parts, ",")
end

type R164 = { id: number, tag: string }
M.C164 = {}
M.C164.__index = M.C164
function M.C164.new(id: number): R164
    return setmetatable({ id = id, tag = "c164" }, M.C164) :: any
end
function M.C164:describe(): string return self.tag .. tostring(self.id) end

function M.f165(a: number, b: number): number
    local t = {x = a, y = b, name = "item165"}
    for k = 1, 6 do
        t.x = t.x + k * 10
        if t.x > 1165 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g166(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "166")
    end
    return table.concat(parts, ",")
end

type R167 = { id: number, tag: string }
M.C167 = {}
M.C167.__index = M.C167
function M.C167.new(id: number): R167
    return setmetatable({ id = id, tag = "c167" }, M.C167) :: any
end
function M.C167:describe(): string return self.tag .. tostring(self.id) end

function M.f168(a: number, b: number): number
    local t = {x = a, y = b, name = "item168"}
    for k = 1, 2 do
        t.x = t.x + k * 13
        if t.x > 1168 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g169(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "169")
    end
    return table.concat(parts, ",")
end

type R170 = { id: number, tag: string }
M.C170 = {}
M.C170.__index = M.C170
function M.C170.new(id: number): R170
    return setmetatable({ id = id, tag = "c170" }, M.C170) :: any
end
function M.C170:describe(): string return self.tag .. tostring(self.id) end

function M.f171(a: number, b: number): number
    local t = {x = a, y = b, name = "item171"}
    for k = 1, 5 do
        t.x = t.x + k * 3
        if t.x > 1171 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g172(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "172")
    end
    return table.concat(parts, ",")
end

type R173 = { id: number, tag: string }
M.C173 = {}
M.C173.__index = M.C173
function M.C173.new(id: number): R173
    return setmetatable({ id = id, tag = "c173" }, M.C173) :: any
end
function M.C173:describe(): string return self.tag .. tostring(self.id) end

function M.f174(a: number, b: number): number
    local t = {x = a, y = b, name = "item174"}
    for k = 1, 8 do
        t.x = t.x + k * 6
        if t.x > 1174 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g175(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "175")
    end
    return table.concat(parts, ",")
end

type R176 = { id: number, tag: string }
M.C176 = {}
M.C176.__index = M.C176
function M.C176.new(id: number): R176
    return setmetatable({ id = id, tag = "c176" }, M.C176) :: any
end
function M.C176:describe(): string return self.tag .. tostring(self.id) end

function M.f177(a: number, b: number): number
    local t = {x = a, y = b, name = "item177"}
    for k = 1, 4 do
        t.x = t.x + k * 9
        if t.x > 1177 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g178(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "178")
    end
    return table.concat(parts, ",")
end

type R179 = { id: number, tag: string }
M.C179 = {}
M.C179.__index = M.C179
function M.C179.new(id: number): R179
    return setmetatable({ id = id, tag = "c179" }, M.C179) :: any
end
function M.C179:describe(): string return self.tag .. tostring(self.id) end

function M.f180(a: number, b: number): number
    local t = {x = a, y = b, name = "item180"}
    for k = 1, 7 do
        t.x = t.x + k * 12
        if t.x > 1180 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g181(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "181")
    end
    return table.concat(parts, ",")
end

type R182 = { id: number, tag: string }
M.C182 = {}
M.C182.__index = M.C182
function M.C182.new(id: number): R182
    return setmetatable({ id = id, tag = "c182" }, M.C182) :: any
end
function M.C182:describe(): string return self.tag .. tostring(self.id) end

function M.f183(a: number, b: number): number
    local t = {x = a, y = b, name = "item183"}
    for k = 1, 3 do
        t.x = t.x + k * 2
        if t.x > 1183 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g184(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "184")
    end
    return table.concat(parts, ",")
end

type R185 = { id: number, tag: string }
M.C185 = {}
M.C185.__index = M.C185
function M.C185.new(id: number): R185
    return setmetatable({ id = id, tag = "c185" }, M.C185) :: any
end
function M.C185:describe(): string return self.tag .. tostring(self.id) end

function M.f186(a: number, b: number): number
    local t = {x = a, y = b, name = "item186"}
    for k = 1, 6 do
        t.x = t.x + k * 5
        if t.x > 1186 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g187(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "187")
    end
    return table.concat(parts, ",")
end

type R188 = { id: number, tag: string }
M.C188 = {}
M.C188.__index = M.C188
function M.C188.new(id: number): R188
    return setmetatable({ id = id, tag = "c188" }, M.C188) :: any
end
function M.C188:describe(): string return self.tag .. tostring(self.id) end

function M.f189(a: number, b: number): number
    local t = {x = a, y = b, name = "item189"}
    for k = 1, 2 do
        t.x = t.x + k * 8
        if t.x > 1189 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g190(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "190")
    end
    return table.concat(parts, ",")
end

type R191 = { id: number, tag: string }
M.C191 = {}
M.C191.__index = M.C191
function M.C191.new(id: number): R191
    return setmetatable({ id = id, tag = "c191" }, M.C191) :: any
end
function M.C191:describe(): string return self.tag .. tostring(self.id) end

function M.f192(a: number, b: number): number
    local t = {x = a, y = b, name = "item192"}
    for k = 1, 5 do
        t.x = t.x + k * 11
        if t.x > 1192 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g193(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "193")
    end
    return table.concat(parts, ",")
end

type R194 = { id: number, tag: string }
M.C194 = {}
M.C194.__index = M.C194
function M.C194.new(id: number): R194
    return setmetatable({ id = id, tag = "c194" }, M.C194) :: any
end
function M.C194:describe(): string return self.tag .. tostring(self.id) end

function M.f195(a: number, b: number): number
    local t = {x = a, y = b, name = "item195"}
    for k = 1, 8 do
        t.x = t.x + k * 1
        if t.x > 1195 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g196(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "196")
    end
    return table.concat(parts, ",")
end

type R197 = { id: number, tag: string }
M.C197 = {}
M.C197.__index = M.C197
function M.C197.new(id: number): R197
    return setmetatable({ id = id, tag = "c197" }, M.C197) :: any
end
function M.C197:describe(): string return self.tag .. tostring(self.id) end

function M.f198(a: number, b: number): number
    local t = {x = a, y = b, name = "item198"}
    for k = 1, 4 do
        t.x = t.x + k * 4
        if t.x > 1198 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g199(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "199")
    end
    return table.concat(parts, ",")
end

type R200 = { id: number, tag: string }
M.C200 = {}
M.C200.__index = M.C200
function M.C200.new(id: number): R200
    return setmetatable({ id = id, tag = "c200" }, M.C200) :: any
end
function M.C200:describe(): string return self.tag .. tostring(self.id) end

function M.f201(a: number, b: number): number
    local t = {x = a, y = b, name = "item201"}
    for k = 1, 7 do
        t.x = t.x + k * 7
        if t.x > 1201 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g202(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "202")
    end
    return table.concat(parts, ",")
end

type R203 = { id: number, tag: string }
M.C203 = {}
M.C203.__index = M.C203
function M.C203.new(id: number): R203
    return setmetatable({ id = id, tag = "c203" }, M.C203) :: any
end
function M.C203:describe(): string return self.tag .. tostring(self.id) end

function M.f204(a: number, b: number): number
    local t = {x = a, y = b, name = "item204"}
    for k = 1, 3 do
        t.x = t.x + k * 10
        if t.x > 1204 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g205(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "205")
    end
    return table.concat(parts, ",")
end

type R206 = { id: number, tag: string }
M.C206 = {}
M.C206.__index = M.C206
function M.C206.new(id: number): R206
    return setmetatable({ id = id, tag = "c206" }, M.C206) :: any
end
function M.C206:describe(): string return self.tag .. tostring(self.id) end

function M.f207(a: number, b: number): number
    local t = {x = a, y = b, name = "item207"}
    for k = 1, 6 do
        t.x = t.x + k * 13
        if t.x > 1207 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g208(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "208")
    end
    return table.concat(parts, ",")
end

type R209 = { id: number, tag: string }
M.C209 = {}
M.C209.__index = M.C209
function M.C209.new(id: number): R209
    return setmetatable({ id = id, tag = "c209" }, M.C209) :: any
end
function M.C209:describe(): string return self.tag .. tostring(self.id) end

function M.f210(a: number, b: number): number
    local t = {x = a, y = b, name = "item210"}
    for k = 1, 2 do
        t.x = t.x + k * 3
        if t.x > 1210 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g211(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "211")
    end
    return table.concat(parts, ",")
end

type R212 = { id: number, tag: string }
M.C212 = {}
M.C212.__index = M.C212
function M.C212.new(id: number): R212
    return setmetatable({ id = id, tag = "c212" }, M.C212) :: any
end
function M.C212:describe(): string return self.tag .. tostring(self.id) end

function M.f213(a: number, b: number): number
    local t = {x = a, y = b, name = "item213"}
    for k = 1, 5 do
        t.x = t.x + k * 6
        if t.x > 1213 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g214(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "214")
    end
    return table.concat(parts, ",")
end

type R215 = { id: number, tag: string }
M.C215 = {}
M.C215.__index = M.C215
function M.C215.new(id: number): R215
    return setmetatable({ id = id, tag = "c215" }, M.C215) :: any
end
function M.C215:describe(): string return self.tag .. tostring(self.id) end

function M.f216(a: number, b: number): number
    local t = {x = a, y = b, name = "item216"}
    for k = 1, 8 do
        t.x = t.x + k * 9
        if t.x > 1216 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g217(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "217")
    end
    return table.concat(parts, ",")
end

type R218 = { id: number, tag: string }
M.C218 = {}
M.C218.__index = M.C218
function M.C218.new(id: number): R218
    return setmetatable({ id = id, tag = "c218" }, M.C218) :: any
end
function M.C218:describe(): string return self.tag .. tostring(self.id) end

function M.f219(a: number, b: number): number
    local t = {x = a, y = b, name = "item219"}
    for k = 1, 4 do
        t.x = t.x + k * 12
        if t.x > 1219 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g220(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "220")
    end
    return table.concat(parts, ",")
end

type R221 = { id: number, tag: string }
M.C221 = {}
M.C221.__index = M.C221
function M.C221.new(id: number): R221
    return setmetatable({ id = id, tag = "c221" }, M.C221) :: any
end
function M.C221:describe(): string return self.tag .. tostring(self.id) end

function M.f222(a: number, b: number): number
    local t = {x = a, y = b, name = "item222"}
    for k = 1, 7 do
        t.x = t.x + k * 2
        if t.x > 1222 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g223(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "223")
    end
    return table.concat(parts, ",")
end

type R224 = { id: number, tag: string }
M.C224 = {}
M.C224.__index = M.C224
function M.C224.new(id: number): R224
    return setmetatable({ id = id, tag = "c224" }, M.C224) :: any
end
function M.C224:describe(): string return self.tag .. tostring(self.id) end

function M.f225(a: number, b: number): number
    local t = {x = a, y = b, name = "item225"}
    for k = 1, 3 do
        t.x = t.x + k * 5
        if t.x > 1225 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g226(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "226")
    end
    return table.concat(parts, ",")
end

type R227 = { id: number, tag: string }
M.C227 = {}
M.C227.__index = M.C227
function M.C227.new(id: number): R227
    return setmetatable({ id = id, tag = "c227" }, M.C227) :: any
end
function M.C227:describe(): string return self.tag .. tostring(self.id) end

function M.f228(a: number, b: number): number
    local t = {x = a, y = b, name = "item228"}
    for k = 1, 6 do
        t.x = t.x + k * 8
        if t.x > 1228 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g229(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "229")
    end
    return table.concat(parts, ",")
end

type R230 = { id: number, tag: string }
M.C230 = {}
M.C230.__index = M.C230
function M.C230.new(id: number): R230
    return setmetatable({ id = id, tag = "c230" }, M.C230) :: any
end
function M.C230:describe(): string return self.tag .. tostring(self.id) end

function M.f231(a: number, b: number): number
    local t = {x = a, y = b, name = "item231"}
    for k = 1, 2 do
        t.x = t.x + k * 11
        if t.x > 1231 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g232(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "232")
    end
    return table.concat(parts, ",")
end

type R233 = { id: number, tag: string }
M.C233 = {}
M.C233.__index = M.C233
function M.C233.new(id: number): R233
    return setmetatable({ id = id, tag = "c233" }, M.C233) :: any
end
function M.C233:describe(): string return self.tag .. tostring(self.id) end

function M.f234(a: number, b: number): number
    local t = {x = a, y = b, name = "item234"}
    for k = 1, 5 do
        t.x = t.x + k * 1
        if t.x > 1234 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g235(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "235")
    end
    return table.concat(parts, ",")
end

type R236 = { id: number, tag: string }
M.C236 = {}
M.C236.__index = M.C236
function M.C236.new(id: number): R236
    return setmetatable({ id = id, tag = "c236" }, M.C236) :: any
end
function M.C236:describe(): string return self.tag .. tostring(self.id) end

function M.f237(a: number, b: number): number
    local t = {x = a, y = b, name = "item237"}
    for k = 1, 8 do
        t.x = t.x + k * 4
        if t.x > 1237 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g238(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "238")
    end
    return table.concat(parts, ",")
end

type R239 = { id: number, tag: string }
M.C239 = {}
M.C239.__index = M.C239
function M.C239.new(id: number): R239
    return setmetatable({ id = id, tag = "c239" }, M.C239) :: any
end
function M.C239:describe(): string return self.tag .. tostring(self.id) end

function M.f240(a: number, b: number): number
    local t = {x = a, y = b, name = "item240"}
    for k = 1, 4 do
        t.x = t.x + k * 7
        if t.x > 1240 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g241(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "241")
    end
    return table.concat(parts, ",")
end

type R242 = { id: number, tag: string }
M.C242 = {}
M.C242.__index = M.C242
function M.C242.new(id: number): R242
    return setmetatable({ id = id, tag = "c242" }, M.C242) :: any
end
function M.C242:describe(): string return self.tag .. tostring(self.id) end

function M.f243(a: number, b: number): number
    local t = {x = a, y = b, name = "item243"}
    for k = 1, 7 do
        t.x = t.x + k * 10
        if t.x > 1243 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g244(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "244")
    end
    return table.concat(parts, ",")
end

type R245 = { id: number, tag: string }
M.C245 = {}
M.C245.__index = M.C245
function M.C245.new(id: number): R245
    return setmetatable({ id = id, tag = "c245" }, M.C245) :: any
end
function M.C245:describe(): string return self.tag .. tostring(self.id) end

function M.f246(a: number, b: number): number
    local t = {x = a, y = b, name = "item246"}
    for k = 1, 3 do
        t.x = t.x + k * 13
        if t.x > 1246 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g247(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "247")
    end
    return table.concat(parts, ",")
end

type R248 = { id: number, tag: string }
M.C248 = {}
M.C248.__index = M.C248
function M.C248.new(id: number): R248
    return setmetatable({ id = id, tag = "c248" }, M.C248) :: any
end
function M.C248:describe(): string return self.tag .. tostring(self.id) end

function M.f249(a: number, b: number): number
    local t = {x = a, y = b, name = "item249"}
    for k = 1, 6 do
        t.x = t.x + k * 3
        if t.x > 1249 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g250(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "250")
    end
    return table.concat(parts, ",")
end

type R251 = { id: number, tag: string }
M.C251 = {}
M.C251.__index = M.C251
function M.C251.new(id: number): R251
    return setmetatable({ id = id, tag = "c251" }, M.C251) :: any
end
function M.C251:describe(): string return self.tag .. tostring(self.id) end

function M.f252(a: number, b: number): number
    local t = {x = a, y = b, name = "item252"}
    for k = 1, 2 do
        t.x = t.x + k * 6
        if t.x > 1252 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g253(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "253")
    end
    return table.concat(parts, ",")
end

type R254 = { id: number, tag: string }
M.C254 = {}
M.C254.__index = M.C254
function M.C254.new(id: number): R254
    return setmetatable({ id = id, tag = "c254" }, M.C254) :: any
end
function M.C254:describe(): string return self.tag .. tostring(self.id) end

function M.f255(a: number, b: number): number
    local t = {x = a, y = b, name = "item255"}
    for k = 1, 5 do
        t.x = t.x + k * 9
        if t.x > 1255 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g256(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "256")
    end
    return table.concat(parts, ",")
end

type R257 = { id: number, tag: string }
M.C257 = {}
M.C257.__index = M.C257
function M.C257.new(id: number): R257
    return setmetatable({ id = id, tag = "c257" }, M.C257) :: any
end
function M.C257:describe(): string return self.tag .. tostring(self.id) end

function M.f258(a: number, b: number): number
    local t = {x = a, y = b, name = "item258"}
    for k = 1, 8 do
        t.x = t.x + k * 12
        if t.x > 1258 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g259(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "259")
    end
    return table.concat(parts, ",")
end

type R260 = { id: number, tag: string }
M.C260 = {}
M.C260.__index = M.C260
function M.C260.new(id: number): R260
    return setmetatable({ id = id, tag = "c260" }, M.C260) :: any
end
function M.C260:describe(): string return self.tag .. tostring(self.id) end

function M.f261(a: number, b: number): number
    local t = {x = a, y = b, name = "item261"}
    for k = 1, 4 do
        t.x = t.x + k * 2
        if t.x > 1261 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g262(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "262")
    end
    return table.concat(parts, ",")
end

type R263 = { id: number, tag: string }
M.C263 = {}
M.C263.__index = M.C263
function M.C263.new(id: number): R263
    return setmetatable({ id = id, tag = "c263" }, M.C263) :: any
end
function M.C263:describe(): string return self.tag .. tostring(self.id) end

function M.f264(a: number, b: number): number
    local t = {x = a, y = b, name = "item264"}
    for k = 1, 7 do
        t.x = t.x + k * 5
        if t.x > 1264 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g265(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "265")
    end
    return table.concat(parts, ",")
end

type R266 = { id: number, tag: string }
M.C266 = {}
M.C266.__index = M.C266
function M.C266.new(id: number): R266
    return setmetatable({ id = id, tag = "c266" }, M.C266) :: any
end
function M.C266:describe(): string return self.tag .. tostring(self.id) end

function M.f267(a: number, b: number): number
    local t = {x = a, y = b, name = "item267"}
    for k = 1, 3 do
        t.x = t.x + k * 8
        if t.x > 1267 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g268(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "268")
    end
    return table.concat(parts, ",")
end

type R269 = { id: number, tag: string }
M.C269 = {}
M.C269.__index = M.C269
function M.C269.new(id: number): R269
    return setmetatable({ id = id, tag = "c269" }, M.C269) :: any
end
function M.C269:describe(): string return self.tag .. tostring(self.id) end

function M.f270(a: number, b: number): number
    local t = {x = a, y = b, name = "item270"}
    for k = 1, 6 do
        t.x = t.x + k * 11
        if t.x > 1270 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g271(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "271")
    end
    return table.concat(parts, ",")
end

type R272 = { id: number, tag: string }
M.C272 = {}
M.C272.__index = M.C272
function M.C272.new(id: number): R272
    return setmetatable({ id = id, tag = "c272" }, M.C272) :: any
end
function M.C272:describe(): string return self.tag .. tostring(self.id) end

function M.f273(a: number, b: number): number
    local t = {x = a, y = b, name = "item273"}
    for k = 1, 2 do
        t.x = t.x + k * 1
        if t.x > 1273 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g274(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "274")
    end
    return table.concat(parts, ",")
end

type R275 = { id: number, tag: string }
M.C275 = {}
M.C275.__index = M.C275
function M.C275.new(id: number): R275
    return setmetatable({ id = id, tag = "c275" }, M.C275) :: any
end
function M.C275:describe(): string return self.tag .. tostring(self.id) end

function M.f276(a: number, b: number): number
    local t = {x = a, y = b, name = "item276"}
    for k = 1, 5 do
        t.x = t.x + k * 4
        if t.x > 1276 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g277(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "277")
    end
    return table.concat(parts, ",")
end

type R278 = { id: number, tag: string }
M.C278 = {}
M.C278.__index = M.C278
function M.C278.new(id: number): R278
    return setmetatable({ id = id, tag = "c278" }, M.C278) :: any
end
function M.C278:describe(): string return self.tag .. tostring(self.id) end

function M.f279(a: number, b: number): number
    local t = {x = a, y = b, name = "item279"}
    for k = 1, 8 do
        t.x = t.x + k * 7
        if t.x > 1279 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g280(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "280")
    end
    return table.concat(parts, ",")
end

type R281 = { id: number, tag: string }
M.C281 = {}
M.C281.__index = M.C281
function M.C281.new(id: number): R281
    return setmetatable({ id = id, tag = "c281" }, M.C281) :: any
end
function M.C281:describe(): string return self.tag .. tostring(self.id) end

function M.f282(a: number, b: number): number
    local t = {x = a, y = b, name = "item282"}
    for k = 1, 4 do
        t.x = t.x + k * 10
        if t.x > 1282 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g283(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "283")
    end
    return table.concat(parts, ",")
end

type R284 = { id: number, tag: string }
M.C284 = {}
M.C284.__index = M.C284
function M.C284.new(id: number): R284
    return setmetatable({ id = id, tag = "c284" }, M.C284) :: any
end
function M.C284:describe(): string return self.tag .. tostring(self.id) end

function M.f285(a: number, b: number): number
    local t = {x = a, y = b, name = "item285"}
    for k = 1, 7 do
        t.x = t.x + k * 13
        if t.x > 1285 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g286(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "286")
    end
    return table.concat(parts, ",")
end

type R287 = { id: number, tag: string }
M.C287 = {}
M.C287.__index = M.C287
function M.C287.new(id: number): R287
    return setmetatable({ id = id, tag = "c287" }, M.C287) :: any
end
function M.C287:describe(): string return self.tag .. tostring(self.id) end

function M.f288(a: number, b: number): number
    local t = {x = a, y = b, name = "item288"}
    for k = 1, 3 do
        t.x = t.x + k * 3
        if t.x > 1288 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g289(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "289")
    end
    return table.concat(parts, ",")
end

type R290 = { id: number, tag: string }
M.C290 = {}
M.C290.__index = M.C290
function M.C290.new(id: number): R290
    return setmetatable({ id = id, tag = "c290" }, M.C290) :: any
end
function M.C290:describe(): string return self.tag .. tostring(self.id) end

function M.f291(a: number, b: number): number
    local t = {x = a, y = b, name = "item291"}
    for k = 1, 6 do
        t.x = t.x + k * 6
        if t.x > 1291 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g292(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "292")
    end
    return table.concat(parts, ",")
end

type R293 = { id: number, tag: string }
M.C293 = {}
M.C293.__index = M.C293
function M.C293.new(id: number): R293
    return setmetatable({ id = id, tag = "c293" }, M.C293) :: any
end
function M.C293:describe(): string return self.tag .. tostring(self.id) end

function M.f294(a: number, b: number): number
    local t = {x = a, y = b, name = "item294"}
    for k = 1, 2 do
        t.x = t.x + k * 9
        if t.x > 1294 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g295(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "295")
    end
    return table.concat(parts, ",")
end

type R296 = { id: number, tag: string }
M.C296 = {}
M.C296.__index = M.C296
function M.C296.new(id: number): R296
    return setmetatable({ id = id, tag = "c296" }, M.C296) :: any
end
function M.C296:describe(): string return self.tag .. tostring(self.id) end

function M.f297(a: number, b: number): number
    local t = {x = a, y = b, name = "item297"}
    for k = 1, 5 do
        t.x = t.x + k * 12
        if t.x > 1297 then t.x = t.x - b end
    end
    return t.x * 2 + #t.name
end

function M.g298(s: string): string
    local parts = {}
    for w in string.gmatch(s, "%a+") do
        table.insert(parts, string.upper(w) .. "298")
    end
    return table.concat(parts, ",")
end

type R299 = { id: number, tag: string }
M.C299 = {}
M.C299.__index = M.C299
function M.C299.new(id: number): R299
    return setmetatable({ id = id, tag = "c299" }, M.C299) :: any
end
function M.C299:describe(): string return self.tag .. tostring(self.id) end

for i = 0, 299, 3 do total += M['f' .. i](i, 2) end
print(total)
