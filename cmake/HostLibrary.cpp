// libquillon-host.so is its layers' archives linked whole; a shared library
// still needs one source of its own, and this is it.
