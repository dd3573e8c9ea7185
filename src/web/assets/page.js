// The web page's script.
