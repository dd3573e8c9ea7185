# Reads `nephelon --help` and prints one line per command: its words, a TAB,
# then its options, each followed by "=" when it takes a value. The options
# of every command come last, on a line whose words are "*". The completions
# of bash and zsh share it, so they follow the program's own list.
function flush(   n, i, t, name, opts, w) {
  if (syn == "") return
  n = split(syn, t, " ")
  name = ""
  for (i = 1; i <= n; i++) {
    w = t[i]
    if (name != "" && w !~ /^[a-z][a-z0-9|-]*$/) break
    if (name == "" && w ~ /^--/) { name = w; i++; break }
    name = name == "" ? w : name " " w
  }
  opts = ""
  for (; i <= n; i++) {
    w = t[i]; gsub(/[][]/, "", w)
    if (w !~ /^--[a-z]/) continue
    v = t[i + 1]
    opts = opts " " w ((i < n && v !~ /^[[|-]/ && t[i] !~ /\]$/) ? "=" : "")
  }
  print name "\t" substr(opts, 2)
  syn = ""
}
/^commands:/ { section = "commands"; next }
/^options of every command:/ { flush(); section = "options"; next }
/^exit status/ { section = "" }
section == "commands" && /^  [^ ]/ { flush(); syn = $0; next }
section == "commands" && /^        +\[/ { syn = syn " " $0; next }
section == "commands" && /^      [^ ]/ { flush(); next }
section == "options" && /^  --/ { global = global " " $1 ($2 ~ /^[A-Z]+$/ ? "=" : "") }
END { flush(); print "*\t" substr(global, 2) }
