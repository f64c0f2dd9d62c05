type A = number
export type B<T> = {T}
type C<T, U = string, V... = ...number, W... = (string, number)> = (T) -> U
type D = {read x: number, write y: string, [string]: any, ['k']: boolean}
type E = <T, U...>(a: T, U...) -> (T, U...)
type F = | 'a' | "b" | true | false | nil
type G = typeof(setmetatable({}, {})) & mod.Type<number, ...string, T..., ()>
type H = ((number) -> string)?
type function Cap(t) return t end
local function r<T...>(...: T...): T... return ... end
local function r2(): (number) -> () return function() end end
