args nosuch.bin
status 1
