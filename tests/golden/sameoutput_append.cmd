append sameoutput_append.bin
status 1
