local name, count = "world", 3
print(`hello {name}`)
print(`{count} items, {count * 2} halves`)
print(`nested {`inner {name}`} done`)
print(`braces \{literal\} and {"{"}`)
print(`{1.5} {true} {nil}`)
