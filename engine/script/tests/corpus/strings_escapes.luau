print("tab\tnewline\\n", "quote\"", 'single\'')
print("\65\066\x43", "\u{48}\u{49}", #"\u{20AC}")
print("line one\z
       continues")
print([[long
string]], [==[with ]] inside]==])
